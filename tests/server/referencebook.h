#pragma once

#include <map>
#include <vector>

// A plain order book against which the exchange's matching is compared: system orders
// by points then arrival, addressed orders answered by their named counterparty at equal
// points, non-competitive orders filled against each other at the average points of the
// competitive deals. Amounts are in hundredths, points in ten-thousandths.
struct ReferenceOrder {
    long long id = 0;
    int owner = 0;
    int instrument = 0;
    int buySale = 1;      // 1 sells first and pays the points, 0 buys first and earns them
    int counterparty = 0; // the bank an addressed order names; 0 for a system order
    bool competitive = true;
    long long swap = 0;
    long long rest = 0;
    bool allOrNone = false;
};

struct ReferenceDeal {
    long long sale = 0;
    long long buy = 0;
    long long kol = 0;
    long long swap = 0;

    bool operator==(const ReferenceDeal &) const = default;
};

class ReferenceBook {
public:
    // A new order: matched against the resting ones, then left resting if anything remains.
    std::vector<ReferenceDeal> submit(const ReferenceOrder &order);
    bool withdraw(long long id);
    std::vector<long long> openOrdersOf(int owner) const;
    // Remainder of every resting order, by id.
    std::map<long long, long long> remainders() const;

private:
    struct Entry {
        ReferenceOrder order;
        long long arrival;
    };

    std::vector<ReferenceDeal> matchCompetitive(Entry &incoming);
    std::vector<ReferenceDeal> matchNonCompetitive(int instrument);
    std::vector<Entry *> counterOrders(const ReferenceOrder &incoming);
    ReferenceDeal fill(Entry &a, Entry &b, long long swap);
    static bool fits(const ReferenceOrder &a, const ReferenceOrder &b);

    std::map<long long, Entry> m_open;
    long long m_arrivals = 0;
    std::map<int, std::pair<long long, long long>> m_competitiveSwaps; // instrument: sum, count
};
