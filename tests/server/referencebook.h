#pragma once

#include <map>
#include <vector>

// A plain continuous order book of system competitive orders, against which the
// exchange's matching is compared. Amounts and points are in hundredths.
struct ReferenceOrder {
    long long id = 0;
    int owner = 0;
    int instrument = 0;
    int buySale = 1; // 1 sells first and pays the points, 0 buys first and earns them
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
    // An order already resting when the comparison starts, in arrival order.
    void rest(const ReferenceOrder &order);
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

    std::vector<Entry *> counterOrders(const ReferenceOrder &incoming);
    static bool fits(const ReferenceOrder &incoming, const ReferenceOrder &resting);

    std::map<long long, Entry> m_open;
    long long m_arrivals = 0;
};
