#pragma once

#include <string>
#include <vector>

// What one terminal measured: times in ms, and its failures.
struct TerminalFigures {
    std::vector<double> refreshMs;
    std::vector<double> orderMs;
    // From a deal's commit (the trader's DODEAL returned) to its row in this board's model.
    std::vector<double> dealSeenMs;
    long long pushedRefreshes = 0;
    long long errors = 0;
    long long deals = 0;
    std::string firstError;

    void fail(const std::string &what);
    void add(const TerminalFigures &other);
};
