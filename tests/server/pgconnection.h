#pragma once

#include "pgresult.h"

#include <libpq-fe.h>
#include <optional>
#include <string>
#include <vector>

using PgParams = std::vector<std::optional<std::string>>;

// One libpq connection, closed on destruction. Statements run in autocommit, as
// the terminal runs them; database errors throw PgError.
class PgConnection {
public:
    explicit PgConnection(const std::string &conninfo);
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    PgResult exec(const std::string &sql, const PgParams &params = {});
    // Sent as one simple query, as psql -c sends it: several statements run in one go.
    PgResult execScript(const std::string &sql);
    // A statement prepared over the protocol and run by name, as the terminal runs a text it
    // sends again.
    void prepare(const std::string &name, const std::string &sql, int paramCount);
    PgResult execPrepared(const std::string &name, const PgParams &params);
    // First column of the first row as text; empty for no row or null.
    std::string scalar(const std::string &sql, const PgParams &params = {});
    int backendPid() const;
    bool isAlive() const;

private:
    PgResult checked(PgResult result, const std::string &sql);

    PGconn *m_conn;
};
