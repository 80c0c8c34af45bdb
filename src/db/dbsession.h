#pragma once

#include "dialect.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

struct pg_conn;
struct pg_result;

// The result of one statement; released with the last copy.
using DbResult = std::shared_ptr<pg_result>;

// The terminal's one connection to the trading database, over libpq, autocommit on.
// The connect string is the deployment's "USER/PASSWORD@HOST:PORT:SERVICE"; the password is
// handed to libpq and never appears in a message.
class DbSession {
public:
    DbSession();
    ~DbSession();
    DbSession(const DbSession &) = delete;
    DbSession &operator=(const DbSession &) = delete;

    void setConnectString(const QString &connectString);
    QString connectString() const { return m_connectString; }

    // Runs before every connect attempt.
    void setBeforeConnect(std::function<void(DbSession &)> hook) { m_beforeConnect = std::move(hook); }
    // Run after every connect that succeeded, and before a connection is closed.
    void setAfterConnect(std::function<void(DbSession &)> hook) { m_afterConnect = std::move(hook); }
    void setBeforeDisconnect(std::function<void(DbSession &)> hook) { m_beforeDisconnect = std::move(hook); }

    // Takes every notification the server sends (LISTEN), by channel and payload. A
    // notification arrives with whatever the connection reads next, a statement's result as
    // well as a probe, and reaches the sink from either.
    using NotificationSink = std::function<void(const QByteArray &channel, const QByteArray &payload)>;
    void setNotificationSink(NotificationSink sink) { m_notificationSink = std::move(sink); }

    void connect(); // throws DbError
    void disconnect();
    // False once a statement found the server gone (a terminated backend, a restarted server),
    // not only before the first connect.
    bool isConnected() const;
    // Reads what the server sent unasked, without a round trip: a backend that was ended said
    // so and closed its end, and the connection shows as lost before a statement is sent on it.
    // Returns isConnected() afterwards.
    bool probe();
    // Counts the successful connects: a new number is a new server session, which the exchange
    // no longer knows as the dealer's.
    quint64 connectionNumber() const { return m_connectionNumber; }
    // The round trips made so far, over every connection, and the fastest of them on this one
    // (nanoseconds; 0 before the first): the time the distance to the server takes on each.
    quint64 roundTrips() const { return m_roundTrips; }
    qint64 fastestRoundTripNs() const { return m_fastestTripNs; }
    void rollback(); // throws DbError

    // The PostgreSQL form of a statement text, translated on first use and kept.
    Dialect::Translation translation(const QString &oracleSql);

    // Runs a translated statement with its parameters as text (nullopt = null); throws DbError.
    // A text sent a second time on the same connection is prepared there and from then on only
    // executed, so that the server parses and plans it once rather than on every send.
    // A text whose caller asks for a plan per send (preparable false) is always sent whole.
    DbResult exec(const QString &sql, const QList<std::optional<QByteArray>> &params, bool preparable = true);

    // The server's name of the statement prepared for the text on this connection; empty when
    // it is not prepared (yet).
    QByteArray preparedName(const QString &sql) const;

    pg_conn *handle() const { return m_conn; }

private:
    QByteArray statementFor(const QByteArray &text, int paramCount);
    void forgetPrepared();
    void takeNotifications();

    void timeRoundTrip(qint64 ns);

    pg_conn *m_conn = nullptr;
    quint64 m_connectionNumber = 0;
    quint64 m_roundTrips = 0;
    qint64 m_fastestTripNs = 0;
    QString m_connectString;
    std::function<void(DbSession &)> m_beforeConnect;
    std::function<void(DbSession &)> m_afterConnect;
    std::function<void(DbSession &)> m_beforeDisconnect;
    NotificationSink m_notificationSink;
    QHash<QString, Dialect::Translation> m_translations;
    // Statements prepared on the current connection, by text; they die with its backend.
    QHash<QByteArray, QByteArray> m_prepared;
    // Texts sent once on the current connection, not prepared yet.
    QSet<QByteArray> m_sentOnce;
};
