#include "dealclock.h"

#include <algorithm>

void DealClock::committed(int instrument, long long newestDealId, Clock::time_point at) {
    const std::lock_guard lock(m_mutex);
    std::vector<Commit> &commits = m_commits[instrument];
    // Two traders' calls may return out of order; a list in id order lets a board walk it once.
    const auto place = std::upper_bound(commits.begin(), commits.end(), newestDealId,
                                        [](long long id, const Commit &c) { return id < c.newestDealId; });
    commits.insert(place, {newestDealId, at});
}

void DealClock::measure(int instrument, BoardHistory &board, std::vector<double> &latenciesMs) {
    if (board.held.empty())
        return;
    const std::lock_guard lock(m_mutex);
    const std::vector<Commit> &commits = m_commits[instrument];
    // One instrument's deals commit in the order of their ids (the matcher's lock): a board
    // holding a later id holds every earlier one.
    const long long newest = board.held.back().first;
    auto commit = std::upper_bound(commits.begin(), commits.end(), board.measuredUpTo,
                                   [](long long id, const Commit &c) { return id < c.newestDealId; });
    for (; commit != commits.end() && commit->newestDealId <= newest; ++commit) {
        const auto first = std::find_if(board.held.begin(), board.held.end(),
                                        [&](const auto &h) { return h.first >= commit->newestDealId; });
        latenciesMs.push_back(
            std::max(0.0, std::chrono::duration<double, std::milli>(first->second - commit->at).count()));
        board.measuredUpTo = commit->newestDealId;
    }
}
