#include "boardoutage.h"

#include "db/tdm.h"
#include "platform/messagebox.h"
#include "ui/common/errorbox.h"

#include <QScopedValueRollback>
#include <QWidget>

namespace {

const QString Caption = QStringLiteral("Деривативы");

} // namespace

BoardOutage::BoardOutage(QWidget *board)
    : QObject(board)
    , m_board(board) {}

QString BoardOutage::lostText() {
    return QStringLiteral("Связь с базой данных потеряна. Табло восстанавливает соединение…");
}

QString BoardOutage::unboundText() {
    return QStringLiteral("Соединение с биржей не восстановлено: заявки сейчас недоступны.");
}

void BoardOutage::refreshFailed(const std::exception &error) {
    if (DM->Conn.isConnected()) {
        notifyOnce(ErrorText(error));
        return;
    }
    // The client library's words for a lost server say nothing new to the dealer, in English.
    if (!m_lost) {
        m_lost = true;
        emit statusMessage(lostText());
    }
    notifyOnce(lostText());
}

bool BoardOutage::restore() {
    if (!m_lost)
        return true;
    // The order window's own call may have brought the session back already; a second new
    // backend would only drop the one it was bound on.
    const bool bound = DM->IsBound() || DM->Reconnect();
    if (!DM->Conn.isConnected())
        return false;
    m_lost = false;
    MessageBox::instance().withdraw(m_board);
    // A refused resume token leaves a session that reads but may not trade: the views come back,
    // the order commands keep saying why they are not available.
    emit statusMessage(bound ? QString() : unboundText());
    return true;
}

bool BoardOutage::allowOrders() {
    // A dealer who put the login off after the day's close is asked for it again here.
    if (!m_lost && (DM->IsBound() || DM->AskLoginAgain()))
        return true;
    showOnce(unboundText());
    return false;
}

void BoardOutage::setOrderWindowOpen(bool open) {
    m_orderWindowOpen = open;
}

void BoardOutage::showOnce(const QString &text) {
    // Behind the order window the status line says it: the window reports what its own calls
    // meet, and a box of ours would stack on its box.
    if (m_boxOpen || m_orderWindowOpen)
        return;
    QScopedValueRollback open(m_boxOpen, true);
    MessageBox::instance().show(m_board, Caption, text);
}

void BoardOutage::notifyOnce(const QString &text) {
    // A modal box would hold the refresh timer in its loop (a timer does not fire again inside
    // its own handler): the board came back only after the dealer's OK. The notice waits for
    // nobody, and a failure repeated while it is open only renews its text. Behind a box of
    // ours it would add nothing.
    if (m_boxOpen || m_orderWindowOpen)
        return;
    MessageBox::instance().notify(m_board, Caption, text);
}
