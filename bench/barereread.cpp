/*
 * Times the board's statements on a libpq session of their own, as a floor for the board's
 * re-read. The constructor connects, logs in with the login statement, then translates each view's
 * SQL once and fixes its parameter texts. run() then sends each statement in the order of
 * boardViews(). Any failure throws std::runtime_error, and the constructor closes the connection
 * before it throws.
 */
#include "barereread.h"

#include "db/dialect.h"
#include "startup/startup_statements.h"
#include "ui/board/board_statements.h"

#include <chrono>
#include <stdexcept>

namespace {

// A parameter named CVI, in any case, gets the instrument; every other name gets the participant.
QByteArray paramText(const QString &name, int instrument, int participant) {
    return QByteArray::number(name.compare(QStringLiteral("CVI"), Qt::CaseInsensitive) == 0 ? instrument
                                                                                            : participant);
}

} // namespace

// Built once, on the first call, and shared by every later caller.
const std::vector<BoardView> &boardViews() {
    static const std::vector<BoardView> views = {
        {"qInst", BoardSql::qInstSql, QStringLiteral("IN_ID")},
        {"qDzrg", BoardSql::qDzrgSql, QStringLiteral("DZ_COD")},
        {"qDeals", BoardSql::qDealsSql, QStringLiteral("DE_ID")},
        {"qZSale", BoardSql::qZSaleSql, QStringLiteral("BU_ID")},
        {"qZBuy", BoardSql::qZBuySql, QStringLiteral("BU_ID")},
        {"qZBuySaleNoSys", BoardSql::qZBuySaleNoSysSql, QStringLiteral("BU_ID")},
        {"qAcc", BoardSql::qAccSql, QStringLiteral("AC_ID")},
    };
    return views;
}

BareReread::BareReread(const TestExchange &exchange, const QByteArray &logon, const QByteArray &password,
                       int instrument, int participant)
    : m_conn(PQconnectdb(exchange.terminalConnInfo().c_str())) {
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // Copied before PQfinish, because PQfinish frees the connection that owns the message.
        const std::string error = PQerrorMessage(m_conn);
        PQfinish(m_conn);
        throw std::runtime_error(error);
    }
    const Dialect::Translation login = Dialect::translate(StartupSql::PL_AvtorSql);
    // Parameters after the first two stay null and go to the server as SQL NULL.
    std::vector<const char *> values(size_t(login.paramNames.size()), nullptr);
    values[0] = logon.constData();
    values[1] = password.constData();
    // No parameter types are given, so the server infers each one from the statement.
    PGresult *res = PQexecParams(m_conn, login.sql.toUtf8().constData(), int(values.size()), nullptr,
                                 values.data(), nullptr, nullptr, 0);
    // The login counts as done only when the statement returns rows.
    const bool loggedIn = PQresultStatus(res) == PGRES_TUPLES_OK;
    PQclear(res);
    if (!loggedIn) {
        PQfinish(m_conn);
        throw std::runtime_error("login failed on the bare connection");
    }
    for (const BoardView &view : boardViews()) {
        // Translating here keeps that work out of the times run() takes.
        const Dialect::Translation t = Dialect::translate(view.sql);
        std::vector<QByteArray> params;
        for (const QString &name : t.paramNames)
            params.push_back(paramText(name, instrument, participant));
        m_statements.push_back({t.sql.toUtf8(), params});
    }
}

BareReread::~BareReread() {
    PQfinish(m_conn);
}

std::vector<double> BareReread::run() {
    std::vector<double> times;
    for (const Statement &statement : m_statements) {
        // Each time covers building the value array, executing the statement and receiving its
        // whole result.
        const auto start = std::chrono::steady_clock::now();
        std::vector<const char *> values;
        for (const QByteArray &text : statement.params)
            values.push_back(text.constData());
        PGresult *res = PQexecParams(m_conn, statement.sql.constData(), int(values.size()), nullptr,
                                     values.data(), nullptr, nullptr, 0);
        if (PQresultStatus(res) != PGRES_TUPLES_OK) {
            const std::string error = PQresultErrorMessage(res);
            PQclear(res);
            // Stops at the first failing statement, so the times of earlier statements are lost.
            throw std::runtime_error(error);
        }
        PQclear(res);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return times;
}
