#pragma once

#include "terminalfixture.h"

#include <QString>
#include <memory>

class TFrmTablo;

// A logged-in demo dealer (dealer1 of participant 7) with the board shown on a fresh exchange
// database, and orders written straight into the books.
class BoardFixture {
public:
    static constexpr int Participant = 7;
    static constexpr int Other = 9;

    BoardFixture();
    ~BoardFixture();

    TerminalFixture &terminal() { return m_terminal; }
    TFrmTablo *board() const { return m_board.get(); }
    // Creates and shows the board (its first show reads every view).
    void showBoard();

    // A resting order of the open day; returns its id. buySale 1 sell/buy, 0 buy/sell;
    // type 1 system, 2 non-system addressed to ccl2.
    int addOrder(int ccl, int instrument, int buySale, double swap, int type = 1, int ccl2 = 0);
    int firstInstrument();
    // A deal of the open day on the instrument (the first one when 0) between seller and buyer;
    // returns its id.
    int addDeal(int seller, int buyer, int instrument = 0);
    // The exchange goes away as in a restart: every session of the test database but the
    // fixture's own ends, and new ones are refused until reopenExchange. (Restarting the
    // cluster would take the other tests' databases down with it.)
    void shutExchange();
    void reopenExchange();
    QString scalar(const QString &sql) { return m_terminal.scalar(sql); }
    void exec(const QString &sql) { m_terminal.exec(sql); }

private:
    void onServer(const std::string &sql);

    TerminalFixture m_terminal;
    std::unique_ptr<TFrmTablo> m_board;
};
