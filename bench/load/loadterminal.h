#pragma once

#include "busyday.h"
#include "db/tdm.h"
#include "terminalfigures.h"

#include <QString>
#include <memory>
#include <string>
#include <vector>

class BoardChanges;
class BoardViews;

// One terminal of the load: its own data module and connection, logged in as its dealer, the
// board's views (without grids) on one instrument, and, when it enters orders, the order
// window's calls. Built on the GUI thread, then driven by one thread of its own.
class LoadTerminal {
public:
    LoadTerminal(const QString &connectString, const LoadDealer &dealer, const LoadInstrument &instrument);
    ~LoadTerminal();
    LoadTerminal(const LoadTerminal &) = delete;
    LoadTerminal &operator=(const LoadTerminal &) = delete;

    // Connects and logs in through the data module; throws std::runtime_error.
    void logIn();
    // The board's full refresh: accounts, instruments, the deals read, statistics and books,
    // after the change counters it is then as new as.
    void refreshBoard();
    // The board's refresh on a notice or its tick: the counters, then what they say moved.
    void refreshChanged();
    // Listens for the exchange's notices on the terminal's connection, as the real one does.
    void listen();
    // The connection's socket, to wait on for notices; -1 without a connection.
    int socket() const;
    // Reads what came on the socket. When notices came since the last call (also with a
    // statement's result), how long after the last refresh began the board would refresh for
    // them, in ms, as BoardChanges spaces them; -1 when none came.
    int noticed();
    // How long after a notice the board's refresh starts at the soonest, in ms.
    int noticeDelay() const;
    // The newest deal id in the board's deals model; 0 when it holds none.
    long long newestDealShown() const;
    // The newest deal id of the terminal's instrument on the exchange.
    long long newestDeal();
    // The order window's save: both accounts, ADDBS, then DODEAL and REFILLDZRG. Returns the
    // deals the matching made; throws std::runtime_error on a refusal or a database error.
    long long enterOrder(int buySale, double swap, double amount, double baseRate);

    int instrument() const { return m_instrument; }
    const LoadDealer &dealer() const { return m_dealer; }

private:
    TDM m_dm;
    LoadDealer m_dealer;
    int m_instrument;
    int m_baseCurrency = 0;
    int m_payCurrency = 0;
    std::unique_ptr<BoardViews> m_views;
    std::unique_ptr<BoardChanges> m_changes;
    DbQuery m_newestDeal;
    int m_noticedSpacing = -1;
};
