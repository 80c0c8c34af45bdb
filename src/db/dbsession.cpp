#include "dbsession.h"

#include "dberror.h"

#include <QElapsedTimer>

#include <libpq-fe.h>

namespace {

// Keywords and values for PQconnectdbParams, kept alive for the call.
struct ConnectParameters {
    QList<QByteArray> keys;
    QList<QByteArray> values;

    void add(const char *key, const QByteArray &value) {
        keys << QByteArray(key);
        values << value;
    }
};

// "USER/PASSWORD@HOST:PORT:SERVICE": the password may hold '/' or '@', so the user ends at the
// first '/' and the address starts after the last '@'.
ConnectParameters parseConnectString(const QString &connectString) {
    const qsizetype slash = connectString.indexOf(u'/');
    const qsizetype at = connectString.lastIndexOf(u'@');
    if (slash < 0 || at < slash)
        throw DbError(QStringLiteral("Неверная строка подключения к серверу БД"));
    const QString user = connectString.left(slash);
    const QString password = connectString.mid(slash + 1, at - slash - 1);
    const QStringList address = connectString.mid(at + 1).split(u':');
    if (address.size() < 3)
        throw DbError(QStringLiteral("Неверная строка подключения к серверу БД"));
    const QString service = address.last();
    const QString port = address.at(address.size() - 2);
    const QString host = address.mid(0, address.size() - 2).join(u':');

    ConnectParameters p;
    p.add("host", host.trimmed().toUtf8());
    p.add("port", port.trimmed().toUtf8());
    p.add("user", user.toUtf8());
    p.add("password", password.toUtf8());
    p.add("dbname", service.toUtf8());
    p.add("connect_timeout", "10");
    p.add("client_encoding", "UTF8");
    p.add("application_name", "derivatives");
    // Dates travel as ISO text whatever the server's default style.
    p.add("options", "-c DateStyle=ISO,YMD");
    return p;
}

QString messageOf(const PGresult *res) {
    const char *primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    if (primary && *primary)
        return QString::fromUtf8(primary);
    return QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
}

// Throws the server's error of a failed statement; a result that is not an error goes back.
DbResult checked(PGconn *conn, PGresult *raw) {
    DbResult res(raw, PQclear);
    if (!res)
        throw DbError(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
    const ExecStatusType status = PQresultStatus(res.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const char *state = PQresultErrorField(res.get(), PG_DIAG_SQLSTATE);
        throw DbError(messageOf(res.get()), state ? QString::fromLatin1(state) : QString());
    }
    return res;
}

// Texts built with values (an order id, a typed rate) come once and never again: a text is
// prepared on its second send only, and the sets are bounded for the life of a connection.
constexpr qsizetype MaxPreparedTexts = 256;
constexpr qsizetype MaxTextsSentOnce = 1024;

} // namespace

DbSession::DbSession() = default;

DbSession::~DbSession() {
    disconnect();
}

void DbSession::setConnectString(const QString &connectString) {
    m_connectString = connectString;
}

void DbSession::connect() {
    if (m_beforeConnect)
        m_beforeConnect(*this);
    const ConnectParameters p = parseConnectString(m_connectString);
    QList<const char *> keys;
    QList<const char *> values;
    for (qsizetype i = 0; i < p.keys.size(); ++i) {
        keys << p.keys[i].constData();
        values << p.values[i].constData();
    }
    keys << nullptr;
    values << nullptr;
    disconnect();
    PGconn *conn = PQconnectdbParams(keys.constData(), values.constData(), 0);
    if (PQstatus(conn) != CONNECTION_OK) {
        // The client library's reason stays as it comes, after a sentence of our own.
        const QString message = QStringLiteral("Не удалось подключиться к серверу БД: ") +
                                QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PQfinish(conn);
        throw DbError(message);
    }
    m_conn = conn;
    ++m_connectionNumber;
    // Another connection may take another way to the server.
    m_fastestTripNs = 0;
    if (m_afterConnect)
        m_afterConnect(*this);
}

void DbSession::disconnect() {
    forgetPrepared();
    if (m_conn) {
        if (m_beforeDisconnect)
            m_beforeDisconnect(*this);
        PQfinish(m_conn);
        m_conn = nullptr;
    }
}

void DbSession::forgetPrepared() {
    m_prepared.clear();
    m_sentOnce.clear();
}

bool DbSession::isConnected() const {
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

bool DbSession::probe() {
    if (!isConnected())
        return false;
    // The first read may bring the server's farewell, which libpq takes in as it parses what
    // came (PQnotifies does); the end of the stream shows on the next read.
    for (int read = 0; read < 2 && PQconsumeInput(m_conn) == 1 && PQstatus(m_conn) == CONNECTION_OK; ++read)
        takeNotifications();
    return isConnected();
}

void DbSession::takeNotifications() {
    while (PGnotify *notification = PQnotifies(m_conn)) {
        const QByteArray channel(notification->relname);
        const QByteArray payload(notification->extra);
        PQfreemem(notification);
        if (m_notificationSink)
            m_notificationSink(channel, payload);
    }
}

void DbSession::rollback() {
    // Autocommit leaves nothing open unless a statement started a transaction block.
    if (isConnected() && PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        exec(QStringLiteral("ROLLBACK"), {});
}

Dialect::Translation DbSession::translation(const QString &oracleSql) {
    // Texts built with values (an order id, a typed rate) are new every time; the cache starts
    // over rather than growing for the life of the program.
    constexpr qsizetype MaxCachedTexts = 1024;
    auto it = m_translations.constFind(oracleSql);
    if (it != m_translations.cend())
        return *it;
    if (m_translations.size() >= MaxCachedTexts)
        m_translations.clear();
    return *m_translations.insert(oracleSql, Dialect::translate(oracleSql));
}

DbResult DbSession::exec(const QString &sql, const QList<std::optional<QByteArray>> &params,
                         bool preparable) {
    if (!isConnected())
        throw DbError(QStringLiteral("Нет соединения с сервером БД"));
    QList<const char *> values;
    values.reserve(params.size());
    for (const auto &param : params)
        values << (param ? param->constData() : nullptr);
    const QByteArray text = sql.toUtf8();
    const QByteArray name = preparable ? statementFor(text, int(values.size())) : QByteArray();
    QElapsedTimer trip;
    trip.start();
    PGresult *raw = name.isEmpty() ? PQexecParams(m_conn, text.constData(), int(values.size()), nullptr,
                                                  values.constData(), nullptr, nullptr, 0)
                                   : PQexecPrepared(m_conn, name.constData(), int(values.size()),
                                                    values.constData(), nullptr, nullptr, 0);
    timeRoundTrip(trip.nsecsElapsed());
    std::unique_ptr<PGresult, decltype(&PQclear)> result(raw, PQclear);
    // What came in with the result would otherwise wait for the socket's next signal, which
    // never comes for what was already read.
    takeNotifications();
    return checked(m_conn, result.release());
}

void DbSession::timeRoundTrip(qint64 ns) {
    ++m_roundTrips;
    if (m_fastestTripNs == 0 || ns < m_fastestTripNs)
        m_fastestTripNs = ns;
}

QByteArray DbSession::preparedName(const QString &sql) const {
    return m_prepared.value(sql.toUtf8());
}

// The parameters' types are left to the server, as for a statement sent whole: it reads them
// from the text the same way in both cases.
QByteArray DbSession::statementFor(const QByteArray &text, int paramCount) {
    auto it = m_prepared.constFind(text);
    if (it != m_prepared.cend())
        return *it;
    if (m_prepared.size() >= MaxPreparedTexts)
        return {};
    if (!m_sentOnce.contains(text)) {
        if (m_sentOnce.size() >= MaxTextsSentOnce)
            m_sentOnce.clear();
        m_sentOnce.insert(text);
        return {};
    }
    // Numbered per connection: a new backend starts with none.
    const QByteArray name = "s" + QByteArray::number(m_prepared.size() + 1);
    QElapsedTimer trip;
    trip.start();
    PGresult *prepared = PQprepare(m_conn, name.constData(), text.constData(), paramCount, nullptr);
    timeRoundTrip(trip.nsecsElapsed());
    checked(m_conn, prepared);
    m_sentOnce.remove(text);
    return *m_prepared.insert(text, name);
}
