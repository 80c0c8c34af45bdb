/*
 * A model order book in memory. submit files an order with an arrival number, matches a
 * competitive one against crossing resting orders at the resting order's points, and then lets
 * waiting non-competitive orders of the instrument meet at the average points of its competitive
 * deals. m_open, keyed by id, is the state every method shares: fill lowers rests and any entry
 * reaching zero is erased.
 */
#include "referencebook.h"

#include <algorithm>

std::vector<ReferenceDeal> ReferenceBook::submit(const ReferenceOrder &order) {
    // Arrival numbers give time priority; resubmitting an id replaces its entry with a new
    // arrival.
    m_open[order.id] = Entry{order, m_arrivals++};
    Entry &incoming = m_open[order.id];
    std::vector<ReferenceDeal> deals;
    if (order.competitive)
        deals = matchCompetitive(incoming);
    // An unmatched or non-competitive order stays open with its remainder.
    if (incoming.order.rest == 0)
        m_open.erase(order.id);
    // Runs after every submit, so a new competitive deal can release waiting non-competitive
    // orders.
    for (const ReferenceDeal &d : matchNonCompetitive(order.instrument))
        deals.push_back(d);
    return deals;
}

bool ReferenceBook::withdraw(long long id) {
    return m_open.erase(id) > 0;
}

std::vector<long long> ReferenceBook::openOrdersOf(int owner) const {
    std::vector<long long> ids;
    for (const auto &[id, entry] : m_open) {
        if (entry.order.owner == owner)
            ids.push_back(id);
    }
    return ids;
}

std::map<long long, long long> ReferenceBook::remainders() const {
    std::map<long long, long long> rest;
    for (const auto &[id, entry] : m_open)
        rest[id] = entry.order.rest;
    return rest;
}

// The incoming order against the resting ones it crosses, best first; the deal takes the
// resting order's points, which are also the incoming ones for addressed orders.
std::vector<ReferenceDeal> ReferenceBook::matchCompetitive(Entry &incoming) {
    std::vector<ReferenceDeal> deals;
    // counterOrders has already sorted them; fits can still reject one for owner or all-or-none.
    for (Entry *resting : counterOrders(incoming.order)) {
        if (incoming.order.rest == 0)
            break;
        if (!fits(incoming.order, resting->order))
            continue;
        const long long swap = resting->order.swap;
        deals.push_back(fill(incoming, *resting, swap));
        // Running sum and count of points per instrument; matchNonCompetitive reads them.
        auto &[sum, count] = m_competitiveSwaps[incoming.order.instrument];
        sum += swap;
        ++count;
        if (resting->order.rest == 0)
            m_open.erase(resting->order.id);
    }
    return deals;
}

// Waiting non-competitive orders meet, earliest sell/buy first, at the average points of
// the instrument's competitive deals, rounded half away from zero.
std::vector<ReferenceDeal> ReferenceBook::matchNonCompetitive(int instrument) {
    std::vector<ReferenceDeal> deals;
    const auto swaps = m_competitiveSwaps.find(instrument);
    // Without any competitive deal on the instrument there is no average, so nothing meets.
    if (swaps == m_competitiveSwaps.end())
        return deals;
    const auto [sum, count] = swaps->second;
    const long long average =
        sum >= 0 ? (2 * sum + count) / (2 * count) : -((-2 * sum + count) / (2 * count));
    // Each pass makes at most one deal and rebuilds the lists, since a fill may erase entries the
    // pointers refer to; it ends when no pair fits.
    for (;;) {
        std::vector<Entry *> sells;
        std::vector<Entry *> buys;
        for (auto &[id, entry] : m_open) {
            if (entry.order.instrument == instrument && !entry.order.competitive)
                (entry.order.buySale == 1 ? sells : buys).push_back(&entry);
        }
        const auto byArrival = [](const Entry *a, const Entry *b) { return a->arrival < b->arrival; };
        std::sort(sells.begin(), sells.end(), byArrival);
        std::sort(buys.begin(), buys.end(), byArrival);
        bool filled = false;
        for (Entry *sell : sells) {
            for (Entry *buy : buys) {
                if (fits(sell->order, buy->order)) {
                    deals.push_back(fill(*sell, *buy, average));
                    for (Entry *done : {sell, buy}) {
                        if (done->order.rest == 0)
                            m_open.erase(done->order.id);
                    }
                    filled = true;
                    break;
                }
            }
            if (filled)
                break;
        }
        if (!filled)
            return deals;
    }
}

// System orders that cross the incoming one by points, or addressed orders at its points.
std::vector<ReferenceBook::Entry *> ReferenceBook::counterOrders(const ReferenceOrder &incoming) {
    std::vector<Entry *> found;
    for (auto &[id, entry] : m_open) {
        const ReferenceOrder &o = entry.order;
        // Skips the order itself, other instruments, its own side, non-competitive orders, and any
        // pairing of an addressed order with a system one.
        if (o.id == incoming.id || o.instrument != incoming.instrument || o.buySale == incoming.buySale ||
            !o.competitive || (o.counterparty == 0) != (incoming.counterparty == 0))
            continue;
        // Addressed orders need equal points; with buySale 1 the incoming order takes resting
        // points at most its own, with buySale 0 at least its own.
        const bool crosses = incoming.counterparty != 0 ? o.swap == incoming.swap
                             : incoming.buySale == 1    ? o.swap <= incoming.swap
                                                        : o.swap >= incoming.swap;
        if (crosses)
            found.push_back(&entry);
    }
    const bool restingSell = incoming.buySale == 0;
    // Against an incoming buySale 0 order the higher points come first, otherwise the lower; ties
    // go to the earlier arrival.
    std::sort(found.begin(), found.end(), [restingSell](const Entry *a, const Entry *b) {
        if (a->order.swap != b->order.swap)
            return restingSell ? a->order.swap > b->order.swap : a->order.swap < b->order.swap;
        return a->arrival < b->arrival;
    });
    return found;
}

ReferenceDeal ReferenceBook::fill(Entry &a, Entry &b, long long swap) {
    // Fills the smaller remainder: rests of 300 and 500 give a deal of 300, leaving 0 and 200.
    const long long kol = std::min(a.order.rest, b.order.rest);
    a.order.rest -= kol;
    b.order.rest -= kol;
    const bool aSells = a.order.buySale == 1;
    // The order with buySale 1 is named first, whichever argument it was.
    return {aSells ? a.order.id : b.order.id, aSells ? b.order.id : a.order.id, kol, swap};
}

// Orders of one owner never meet, an addressed order meets only the bank it names, and an
// all-or-none order is only ever filled whole.
bool ReferenceBook::fits(const ReferenceOrder &a, const ReferenceOrder &b) {
    if (a.owner == b.owner || a.buySale == b.buySale)
        return false;
    if ((a.counterparty == 0) != (b.counterparty == 0))
        return false;
    if (a.counterparty != 0 && (a.counterparty != b.owner || b.counterparty != a.owner))
        return false;
    // An all-or-none order of 500 is rejected by a counter-order with only 300 left.
    if (a.allOrNone && b.rest < a.rest)
        return false;
    return !(b.allOrNone && a.rest < b.rest);
}
