#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <vector>

// When the deals of each instrument were committed, as the traders saw their matching call
// return, so that every board can tell how long a deal took to reach its model.
class DealClock {
public:
    using Clock = std::chrono::steady_clock;

    // What one board held when: the newest deal id of its model after each refresh.
    struct BoardHistory {
        std::vector<std::pair<long long, Clock::time_point>> held;
        long long measuredUpTo = 0; // commits up to this deal id are measured
    };

    // The trader's matching call returned with deals up to this id on the instrument.
    void committed(int instrument, long long newestDealId, Clock::time_point at);
    // Adds, for each commit the board has come to hold since the last call, the time from the
    // commit to the refresh that brought it (a refresh that ran before the trader's call had
    // returned counts as 0).
    void measure(int instrument, BoardHistory &board, std::vector<double> &latenciesMs);

private:
    struct Commit {
        long long newestDealId;
        Clock::time_point at;
    };
    std::mutex m_mutex;
    std::map<int, std::vector<Commit>> m_commits;
};
