#pragma once

#include <string>
#include <vector>

// What one terminal measured: times in ms, and its failures.
struct TerminalFigures {
    std::vector<double> refreshMs;
    std::vector<double> orderMs;
    long long errors = 0;
    long long deals = 0;
    std::string firstError;

    void fail(const std::string &what);
    void add(const TerminalFigures &other);
};
