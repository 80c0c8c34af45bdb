#pragma once

#include <QObject>
#include <QString>

class DbSession;
class QSocketNotifier;

// Hears the exchange's notices of change on the session's own connection, from the event
// loop: the connection's socket is watched, and what arrives is read without a statement.
// Notices that arrive with a statement's result are passed on just the same. Every new
// connection of the session listens again.
class ChangeListener : public QObject {
    Q_OBJECT

public:
    explicit ChangeListener(DbSession &session, QObject *parent = nullptr);
    ~ChangeListener() override;

    // Listens on the session's connection now, if there is one, and on every later one.
    void start();
    // The server takes this connection's notices: LISTEN went through on it.
    bool isListening() const { return m_notifier != nullptr; }

signals:
    // Something changed (the payload says at most the kind of change). Also
    // sent, with an empty payload, when the watched connection is found lost, so that a
    // reader finds out at once rather than at its next tick.
    void changed(const QString &payload);

private:
    void listen();
    void stopWatching();
    void readable();

    DbSession &m_session;
    QSocketNotifier *m_notifier = nullptr;
    bool m_started = false;
};
