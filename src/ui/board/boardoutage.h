#pragma once

#include <QObject>
#include <exception>

class QWidget;

// What the board does when the database stops answering: a notice that does not wait for an
// answer (one at a time however often the refresh fails), a word on the status line, and a new
// connection tried on each tick until the dealer is bound to the exchange again; the notice
// goes when the connection is back. Order calls wait for that binding.
class BoardOutage : public QObject {
    Q_OBJECT

public:
    explicit BoardOutage(QWidget *board);

    static QString lostText();
    static QString unboundText();

    // The connection was lost and the binding is not restored yet.
    bool isLost() const { return m_lost; }
    // A refresh failed: says so in the notice, and notes a lost connection.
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
    void notifyOnce(const QString &text);

    QWidget *m_board;
    bool m_lost = false;
    bool m_boxOpen = false;
    bool m_orderWindowOpen = false;
};
