#include "referencebook.h"

#include <algorithm>

void ReferenceBook::rest(const ReferenceOrder &order) {
    m_open[order.id] = Entry{order, m_arrivals++};
}

std::vector<ReferenceDeal> ReferenceBook::submit(const ReferenceOrder &order) {
    Entry incoming{order, m_arrivals++};
    std::vector<ReferenceDeal> deals;
    for (Entry *resting : counterOrders(order)) {
        if (incoming.order.rest == 0)
            break;
        if (!fits(incoming.order, resting->order))
            continue;
        const long long kol = std::min(incoming.order.rest, resting->order.rest);
        const bool incomingSells = order.buySale == 1;
        deals.push_back({incomingSells ? order.id : resting->order.id,
                         incomingSells ? resting->order.id : order.id, kol, resting->order.swap});
        incoming.order.rest -= kol;
        resting->order.rest -= kol;
        if (resting->order.rest == 0)
            m_open.erase(resting->order.id);
    }
    if (incoming.order.rest > 0)
        m_open[order.id] = incoming;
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

// The opposite side that crosses the incoming order, best points first, then earliest.
std::vector<ReferenceBook::Entry *> ReferenceBook::counterOrders(const ReferenceOrder &incoming) {
    std::vector<Entry *> found;
    for (auto &[id, entry] : m_open) {
        const ReferenceOrder &o = entry.order;
        if (o.instrument != incoming.instrument || o.buySale == incoming.buySale)
            continue;
        const bool crosses = incoming.buySale == 1 ? o.swap <= incoming.swap : o.swap >= incoming.swap;
        if (crosses)
            found.push_back(&entry);
    }
    const bool restingSell = incoming.buySale == 0;
    std::sort(found.begin(), found.end(), [restingSell](const Entry *a, const Entry *b) {
        if (a->order.swap != b->order.swap)
            return restingSell ? a->order.swap > b->order.swap : a->order.swap < b->order.swap;
        return a->arrival < b->arrival;
    });
    return found;
}

// Orders of one owner never meet, and an all-or-none order is only ever filled whole.
bool ReferenceBook::fits(const ReferenceOrder &incoming, const ReferenceOrder &resting) {
    if (incoming.owner == resting.owner)
        return false;
    if (incoming.allOrNone && resting.rest < incoming.rest)
        return false;
    return !(resting.allOrNone && incoming.rest < resting.rest);
}
