/*
 * Wraps one libpq connection. The constructor connects or throws, each way of running a statement
 * yields a PgResult, and checked turns any result that is not OK into a PgError carrying the
 * SQLSTATE.
 */
#include "pgconnection.h"

#include "pgerror.h"

PgConnection::PgConnection(const std::string &conninfo)
    : m_conn(PQconnectdb(conninfo.c_str())) {
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const std::string error = PQerrorMessage(m_conn);
        // A failed connection object is still allocated and the destructor won't run after a
        // throw, so it is freed here.
        PQfinish(m_conn);
        throw PgError("cannot connect: " + error, "08001");
    }
}

PgConnection::~PgConnection() {
    PQfinish(m_conn);
}

PgResult PgConnection::exec(const std::string &sql, const PgParams &params) {
    std::vector<const char *> values;
    values.reserve(params.size());
    for (const auto &p : params)
        values.push_back(p ? p->c_str() : nullptr);
    // Null types let the server infer each parameter's type; null formats and result format 0 mean
    // text both ways.
    return checked(PgResult(PQexecParams(m_conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                         values.data(), nullptr, nullptr, 0)),
                   sql);
}

void PgConnection::prepare(const std::string &name, const std::string &sql, int paramCount) {
    checked(PgResult(PQprepare(m_conn, name.c_str(), sql.c_str(), paramCount, nullptr)), sql);
}

PgResult PgConnection::execPrepared(const std::string &name, const PgParams &params) {
    std::vector<const char *> values;
    values.reserve(params.size());
    for (const auto &p : params)
        values.push_back(p ? p->c_str() : nullptr);
    return checked(PgResult(PQexecPrepared(m_conn, name.c_str(), static_cast<int>(values.size()),
                                           values.data(), nullptr, nullptr, 0)),
                   name);
}

PgResult PgConnection::execScript(const std::string &sql) {
    return checked(PgResult(PQexec(m_conn, sql.c_str())), sql);
}

PgResult PgConnection::checked(PgResult result, const std::string &sql) {
    if (!result.ok()) {
        const std::string state = result.sqlState();
        // A result without SQLSTATE is a connection failure: it takes the connection's message and
        // code 08006. The statement text is cut to 160 characters.
        throw PgError(sql.substr(0, 160) + ": " +
                          (state.empty() ? PQerrorMessage(m_conn) : result.errorMessage()),
                      state.empty() ? "08006" : state);
    }
    return result;
}

std::string PgConnection::scalar(const std::string &sql, const PgParams &params) {
    PgResult result = exec(sql, params);
    // No row and a null first cell both give an empty string.
    return result.rows() > 0 ? result.textAt(0, 0) : std::string();
}

int PgConnection::backendPid() const {
    return PQbackendPID(m_conn);
}

bool PgConnection::isAlive() const {
    return PQstatus(m_conn) == CONNECTION_OK;
}
