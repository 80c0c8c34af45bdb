/*
 * Collects one terminal's figures and merges them: fail counts an error and keeps its first
 * message, while add appends another terminal's samples and sums its counts.
 */
#include "terminalfigures.h"

void TerminalFigures::fail(const std::string &what) {
    ++errors;
    if (firstError.empty())
        firstError = what;
}

void TerminalFigures::add(const TerminalFigures &other) {
    refreshMs.insert(refreshMs.end(), other.refreshMs.begin(), other.refreshMs.end());
    orderMs.insert(orderMs.end(), other.orderMs.begin(), other.orderMs.end());
    dealSeenMs.insert(dealSeenMs.end(), other.dealSeenMs.begin(), other.dealSeenMs.end());
    pushedRefreshes += other.pushedRefreshes;
    errors += other.errors;
    deals += other.deals;
    // The first message merged is kept, so which one wins depends on the order the threads finish.
    if (firstError.empty())
        firstError = other.firstError;
}
