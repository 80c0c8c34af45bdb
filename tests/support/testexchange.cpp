/*
 * Gives each test its own database in a PostgreSQL cluster through libpq. The constructor connects
 * as the admin user to the maintenance database "postgres" and drops any leftover database with
 * the generated name. It then creates that database from the template and copies the template's
 * database-level rights onto it. The destructor closes the admin connection, if one was opened,
 * and force-drops the database. Connection strings are assembled from environment values with
 * quoted fields. exec, scalar and terminateBackend all run on that lazily opened admin connection,
 * and database errors become std::runtime_error carrying the first 200 characters of the SQL.
 */
#include "testexchange.h"

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace {

// Wraps the text in single quotes and doubles any single quote inside, e.g. it's becomes 'it''s'.
std::string quoteLiteral(const std::string &s) {
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

void execOn(PGconn *conn, const std::string &sql) {
    PGresult *res = PQexec(conn, sql.c_str());
    const auto status = PQresultStatus(res);
    // The message is copied before PQclear, since the result owns that memory.
    std::string error = PQresultErrorMessage(res);
    PQclear(res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error(sql.substr(0, 200) + ": " + error);
}

} // namespace

std::string TestExchange::env(const char *name, const char *fallback) {
    const char *v = std::getenv(name);
    // An empty variable counts as unset, so EXCHANGE_SOCKET="" still falls back.
    return v && *v ? std::string(v) : std::string(fallback);
}

bool TestExchange::available() {
    // Only port and socket are required; every other setting has a fallback.
    return std::getenv("EXCHANGE_PORT") != nullptr && std::getenv("EXCHANGE_SOCKET") != nullptr;
}

std::string TestExchange::terminalUser() {
    return env("EXCHANGE_TERMINAL_USER", "DERIVA");
}
std::string TestExchange::terminalPassword() {
    return env("EXCHANGE_TERMINAL_PASSWORD", "TRADER");
}

PGconn *TestExchange::connectOrThrow(const std::string &conninfo) {
    PGconn *conn = PQconnectdb(conninfo.c_str());
    // PQconnectdb returns an object even on failure, so it is finished before throwing to avoid a
    // leak.
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string error = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error("cannot connect to the test exchange: " + error);
    }
    return conn;
}

TestExchange::TestExchange()
    : m_host(env("EXCHANGE_HOST", "127.0.0.1"))
    , m_port(env("EXCHANGE_PORT", "55432"))
    , m_socket(env("EXCHANGE_SOCKET", ""))
    , m_adminUser(env("EXCHANGE_ADMIN", "postgres"))
    , m_template(env("EXCHANGE_DB", "BIRJADB")) {
    static std::atomic<int> counter{0};
    // The static counter is shared by all instances, so the pid plus the counter stays unique
    // within one process and across parallel ones, e.g. pid 4242 gives t_4242_0, then t_4242_1.
    m_db = "t_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    PGconn *maint = connectOrThrow(adminConnInfo("postgres"));
    // "does not exist, skipping" is the usual answer here, not news worth printing.
    PQsetNoticeProcessor(
        maint, [](void *, const char *) {}, nullptr);
    try {
        // A database left behind by an earlier process that had the same pid would otherwise make
        // CREATE fail.
        execOn(maint, "DROP DATABASE IF EXISTS \"" + m_db + "\"");
        // PostgreSQL refuses to copy a template while other sessions are connected to it.
        execOn(maint, "CREATE DATABASE \"" + m_db + "\" TEMPLATE \"" + m_template + "\"");
        copyDatabaseRights(maint);
    } catch (...) {
        PQfinish(maint);
        throw;
    }
    PQfinish(maint);
}

TestExchange::~TestExchange() {
    if (m_admin)
        PQfinish(m_admin);
    PGconn *maint = PQconnectdb(adminConnInfo("postgres").c_str());
    if (PQstatus(maint) == CONNECTION_OK) {
        // FORCE ends any sessions still attached, such as the terminal's; failures are ignored, so
        // the destructor never throws.
        PGresult *res = PQexec(maint, ("DROP DATABASE IF EXISTS \"" + m_db + "\" WITH (FORCE)").c_str());
        PQclear(res);
    }
    PQfinish(maint);
}

// CREATE DATABASE leaves the template's database-level rights behind; the exchange closes
// some of them to everybody (server/70_grants.sql), and a copy must be as closed.
void TestExchange::copyDatabaseRights(PGconn *maint) {
    PGresult *res =
        PQexec(maint, ("SELECT string_agg(format('GRANT %s ON DATABASE %I TO %s', a.privilege_type, " +
                       quoteLiteral(m_db) +
                       ", CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE a.grantee::regrole::text END), '; ') "
                       "FROM pg_database d CROSS JOIN LATERAL aclexplode(d.datacl) a WHERE d.datname = " +
                       quoteLiteral(m_template))
                          .c_str());
    const bool ok = PQresultStatus(res) == PGRES_TUPLES_OK;
    // A template with no explicit ACL yields no rows, so string_agg returns null and the grants
    // stay empty.
    const std::string grants = ok && !PQgetisnull(res, 0, 0) ? PQgetvalue(res, 0, 0) : "";
    const std::string error = PQresultErrorMessage(res);
    PQclear(res);
    if (!ok)
        throw std::runtime_error("reading the template's rights: " + error);
    if (grants.empty())
        return; // the template keeps the default rights, as the copy does
    // PUBLIC's default rights are revoked first and the template's entries then replayed, so the
    // copy ends with the same rights as the template.
    execOn(maint, "REVOKE ALL ON DATABASE \"" + m_db + "\" FROM PUBLIC; " + grants);
}

std::string TestExchange::adminConnInfo() const {
    return adminConnInfo(m_db);
}

std::string TestExchange::adminConnInfo(const std::string &database) const {
    // m_socket is passed as host, which libpq reads as a socket directory; no password is sent.
    return "host=" + quoteLiteral(m_socket) + " port=" + m_port + " user=" + quoteLiteral(m_adminUser) +
           " dbname=" + quoteLiteral(database);
}

std::string TestExchange::terminalConnInfo() const {
    return terminalConnInfo(m_db);
}

std::string TestExchange::terminalConnInfo(const std::string &database) const {
    return "host=" + quoteLiteral(m_host) + " port=" + m_port + " user=" + quoteLiteral(terminalUser()) +
           " password=" + quoteLiteral(terminalPassword()) + " dbname=" + quoteLiteral(database) +
           " connect_timeout=10";
}

PGconn *TestExchange::admin() {
    // Opened on first use and kept until the destructor; a failed attempt leaves it null, so the
    // next call tries again.
    if (!m_admin)
        m_admin = connectOrThrow(adminConnInfo());
    return m_admin;
}

void TestExchange::exec(const std::string &sql) {
    execOn(admin(), sql);
}

std::string TestExchange::scalar(const std::string &sql) {
    PGresult *res = PQexec(admin(), sql.c_str());
    if (PQresultStatus(res) != PGRES_TUPLES_OK) {
        std::string error = PQresultErrorMessage(res);
        PQclear(res);
        throw std::runtime_error(sql.substr(0, 200) + ": " + error);
    }
    std::string value = PQntuples(res) > 0 && !PQgetisnull(res, 0, 0) ? PQgetvalue(res, 0, 0) : "";
    PQclear(res);
    return value;
}

void TestExchange::terminateBackend(int pid) {
    // The call's boolean result is discarded; only a database error throws.
    scalar("SELECT pg_terminate_backend(" + std::to_string(pid) + ", 10000)");
}
