#pragma once

#include "busyday.h"
#include "dealclock.h"
#include "loadterminal.h"
#include "terminalfigures.h"

#include <chrono>
#include <random>

// How one terminal learns of changes: the 5-second full re-read the board used to make, or
// the exchange's notices with the refresh of what changed (and the tick as its fallback).
enum class Mode { Poll, Push };

// One terminal's thread for one run: board refreshes on its phase, on the exchange's notices
// in push mode, and, for a trader, orders on its own. In push mode the thread waits on the
// connection's socket between its other work, as the terminal's event loop does.
class TerminalDriver {
public:
    using Clock = std::chrono::steady_clock;

    TerminalDriver(LoadTerminal &terminal, const LoadInstrument &instrument, Mode mode,
                   Clock::duration pollInterval, DealClock &deals);

    TerminalFigures run(Clock::time_point start, Clock::time_point deadline, Clock::duration pollPhase,
                        bool trader, Clock::duration orderInterval, Clock::duration orderPhase,
                        unsigned seed);

private:
    void waitUntil(Clock::time_point due);
    void refresh(bool pushed);
    void enterOrder();

    LoadTerminal &m_terminal;
    const LoadInstrument &m_instrument;
    Mode m_mode;
    Clock::duration m_pollInterval;
    DealClock &m_deals;
    TerminalFigures m_figures;
    DealClock::BoardHistory m_history;
    std::mt19937 m_random;
    int m_side = 0;
    Clock::time_point m_pushDue = Clock::time_point::max();
    Clock::time_point m_lastRead;
};
