#pragma once

#include "core/globalvars.h"
#include "terminalfixture.h"

#include <QString>
#include <memory>

class NumericEdit;
class RecordingMessageBox;
class TFrmZay;

// A terminal logged in as a dealer of Азия Банк (participant 7) on a fresh copy of the demo
// exchange, and order windows opened the way the board opens them.
class OrderFixture {
public:
    OrderFixture();
    ~OrderFixture();

    static constexpr int Participant = 7;

    TerminalFixture &terminal() { return *m_terminal; }
    bool loggedIn() const { return m_loggedIn; }

    // A shown window for a new order, a counter-order (id, poInsert) or a withdrawal.
    std::unique_ptr<TFrmZay> newOrder(TBuySale buySale, int inId = -1);
    std::unique_ptr<TFrmZay> existingOrder(int id, TPostOperType operType);

    // The dealer's choice of an instrument or counterparty from its list.
    static void choose(TFrmZay &form, int key, bool counterparty = false);
    // Typing into a field, replacing what it held.
    static void type(NumericEdit *field, const QString &text);

    int orderCount();
    QString scalar(const QString &sql) { return m_terminal->scalar(sql); }
    void exec(const QString &sql) { m_terminal->exec(sql); }

private:
    std::unique_ptr<TerminalFixture> m_terminal;
    bool m_loggedIn = false;
};
