#pragma once

#include <QObject>
#include <exception>

class QWidget;

// What the board does when the database stops answering: one error box at a time however
// often the refresh fails, a word on the status line, and a new connection tried on each tick
// until the dealer is bound to the exchange again. Order calls wait for that binding.
class BoardOutage : public QObject {
    Q_OBJECT

public:
    explicit BoardOutage(QWidget *board);

    static QString lostText();
    static QString unboundText();

    // The connection was lost and the binding is not restored yet.
    bool isLost() const { return m_lost; }
    // A refresh failed: says so once while a box is open, and notes a lost connection.
    void refreshFailed(const std::exception &error);
    // Tries to come back when the connection was lost; true when the board may read again,
    // though the exchange may have refused to bind the dealer to the new session.
    bool restore();
    // True when order calls may be made; otherwise tells the dealer why not.
    bool allowOrders();
    // While the board's order window is up, a failed refresh shows no box of its own.
    void setOrderWindowOpen(bool open);

signals:
    // Text for the status line; empty when the ordinary status applies again.
    void statusMessage(const QString &text);

private:
    void showOnce(const QString &text);

    QWidget *m_board;
    bool m_lost = false;
    bool m_boxOpen = false;
    bool m_orderWindowOpen = false;
};
