/*
 * Runs one terminal's thread for one run. run picks the soonest of the poll tick, the next order
 * and any notice-driven refresh, waits for it, and does exactly one of them. A pushed refresh goes
 * first, then the tick, then the order. waitUntil turns notices into m_pushDue, and refresh clears
 * it and records when it began, which later notices measure their spacing from. Each refresh that
 * shows a newer deal adds it to the history DealClock compares with the traders' commit times.
 * Failures are counted and the loop goes on.
 */
#include "terminaldriver.h"

#include "ui/board/boardchanges.h"

#include <algorithm>
#include <poll.h>
#include <thread>

TerminalDriver::TerminalDriver(LoadTerminal &terminal, const LoadInstrument &instrument, Mode mode,
                               Clock::duration pollInterval, DealClock &deals)
    : m_terminal(terminal)
    , m_instrument(instrument)
    , m_mode(mode)
    , m_pollInterval(pollInterval)
    , m_deals(deals) {}

TerminalFigures TerminalDriver::run(Clock::time_point start, Clock::time_point deadline,
                                    Clock::duration pollPhase, bool trader, Clock::duration orderInterval,
                                    Clock::duration orderPhase, unsigned seed) {
    m_random.seed(seed);
    // The first order flips this, so seed 1 (terminal 0) enters side 0 first, and each trader then
    // alternates sides.
    m_side = int(seed % 2);
    auto nextPoll = start + pollPhase;
    auto nextOrder = trader ? start + orderPhase : Clock::time_point::max();
    // The deal shown after the untimed first read starts the history, so only deals that come
    // later count as arrivals.
    m_history.held.push_back({m_terminal.newestDealShown(), Clock::now()});
    for (;;) {
        const auto due = std::min({nextPoll, nextOrder, m_pushDue});
        // Work due at or after the deadline is never started, so a run ends within its seconds
        // except for work already under way.
        if (due >= deadline)
            break;
        waitUntil(due);
        const auto now = Clock::now();
        try {
            if (m_pushDue <= now) {
                refresh(true);
                // As the board's timer: the tick comes an interval after the last look.
                nextPoll = now + m_pollInterval;
            } else if (nextPoll <= now) {
                refresh(false);
                // Adding the interval rather than taking it from now keeps each terminal on its
                // own phase.
                nextPoll += m_pollInterval;
            } else if (nextOrder <= now) {
                enterOrder();
                nextOrder += orderInterval;
            }
        } catch (const std::exception &e) {
            m_figures.fail(m_terminal.dealer().logon + ": " + e.what());
            // An order that was due moves on by one interval, so a failed order is not retried at
            // once.
            if (nextOrder <= now)
                nextOrder += orderInterval;
        }
    }
    return m_figures;
}

// Sleeps until due, or in push mode until a notice comes: a notice sets the refresh
// BoardChanges would start for it (after its delay, and apart from the last read), or brings
// forward one set for a notice of less concern.
void TerminalDriver::waitUntil(Clock::time_point due) {
    for (;;) {
        if (const int spacing = m_mode == Mode::Push ? m_terminal.noticed() : -1; spacing >= 0) {
            // Example: last read at 0 ms, a notice at 1000 ms with spacing 2000 and delay 300
            // gives max(1300, 2000) = 2000 ms. An earlier refresh already set is kept.
            m_pushDue = std::min(m_pushDue,
                                 std::max(Clock::now() + std::chrono::milliseconds(m_terminal.noticeDelay()),
                                          m_lastRead + std::chrono::milliseconds(spacing)));
            due = std::min(due, m_pushDue);
        }
        const auto now = Clock::now();
        if (now >= due)
            return;
        const int socket = m_mode == Mode::Push ? m_terminal.socket() : -1;
        // In poll mode, or without a connection, no notices are read, so the thread sleeps
        // straight to the due time.
        if (socket < 0) {
            std::this_thread::sleep_until(due);
            return;
        }
        pollfd watched{socket, POLLIN, 0};
        // Rounded up so a wait is never cut short into a busy loop, and capped at 1 s so the loop
        // checks again at least every second.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
        ::poll(&watched, 1, int(std::min<long long>(wait, 1000)));
    }
}

void TerminalDriver::refresh(bool pushed) {
    // Cleared before reading, so notices that come during the refresh set a new one.
    m_pushDue = Clock::time_point::max();
    const auto began = Clock::now();
    m_lastRead = began;
    if (m_mode == Mode::Push)
        m_terminal.refreshChanged();
    else
        m_terminal.refreshBoard();
    const auto done = Clock::now();
    m_figures.refreshMs.push_back(std::chrono::duration<double, std::milli>(done - began).count());
    m_figures.pushedRefreshes += pushed ? 1 : 0;
    const long long newest = m_terminal.newestDealShown();
    // Only a grown id is recorded, so each entry marks when a newer deal first appeared on this
    // board.
    if (newest > m_history.held.back().first)
        m_history.held.push_back({newest, done});
    m_deals.measure(m_terminal.instrument(), m_history, m_figures.dealSeenMs);
}

void TerminalDriver::enterOrder() {
    m_side = 1 - m_side;
    const auto began = Clock::now();
    // Amounts run from 100 to 1000 in steps of 100, at the instrument's crossing swap and rate.
    const long long made = m_terminal.enterOrder(m_side, m_instrument.crossingPoints,
                                                 100.0 * (1 + m_random() % 10), m_instrument.crossRate);
    const auto committed = Clock::now();
    m_figures.orderMs.push_back(std::chrono::duration<double, std::milli>(committed - began).count());
    m_figures.deals += made;
    // Outside the round trip: which deals the call made, for the boards to time their arrival.
    if (made > 0)
        m_deals.committed(m_terminal.instrument(), m_terminal.newestDeal(), committed);
}
