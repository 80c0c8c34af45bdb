#pragma once

#include <libpq-fe.h>
#include <string>

// A fresh exchange database for one test: copied from the loaded exchange database (the
// template) when constructed and dropped when destroyed, so tests never see each other's
// orders. The cluster is the one scripts/test started; its address comes from the
// environment (EXCHANGE_HOST, EXCHANGE_PORT, EXCHANGE_SOCKET, EXCHANGE_ADMIN, EXCHANGE_DB).
class TestExchange {
public:
    TestExchange();
    ~TestExchange();
    TestExchange(const TestExchange &) = delete;
    TestExchange &operator=(const TestExchange &) = delete;

    // False when no cluster is configured; such tests skip.
    static bool available();

    std::string host() const { return m_host; }
    std::string port() const { return m_port; }
    std::string dbName() const { return m_db; }

    // The terminal's schema role and its password in the demo deployment.
    static std::string terminalUser();
    static std::string terminalPassword();

    // libpq connection strings: the superuser over the socket, the terminal role over TCP.
    std::string adminConnInfo() const;
    std::string terminalConnInfo() const;
    // The same for another database of the cluster.
    std::string adminConnInfo(const std::string &database) const;
    std::string terminalConnInfo(const std::string &database) const;

    // A superuser connection to this database, opened on first use.
    PGconn *admin();
    // Runs one statement as superuser; throws std::runtime_error on a database error.
    void exec(const std::string &sql);
    // First column of the first row as text; empty when there is no row or it is null.
    std::string scalar(const std::string &sql);
    // Ends a backend the way an administrator or a failing network does, and waits until it is gone.
    void terminateBackend(int pid);

private:
    static std::string env(const char *name, const char *fallback);
    static PGconn *connectOrThrow(const std::string &conninfo);
    void copyDatabaseRights(PGconn *maint);

    std::string m_host;
    std::string m_port;
    std::string m_socket;
    std::string m_adminUser;
    std::string m_template;
    std::string m_db;
    PGconn *m_admin = nullptr;
};
