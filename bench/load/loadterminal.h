#pragma once

#include "busyday.h"
#include "db/tdm.h"
#include "terminalfigures.h"

#include <QString>
#include <memory>
#include <string>
#include <vector>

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
    // The board's timed refresh: accounts, instruments, the deals read, statistics and books.
    void refreshBoard();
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
};
