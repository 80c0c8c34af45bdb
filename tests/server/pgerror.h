#pragma once

#include <stdexcept>
#include <string>

// A database error with its SQLSTATE, so callers can tell a refused statement
// (permission, serialization) from a broken connection.
class PgError : public std::runtime_error {
public:
    PgError(const std::string &message, std::string sqlState)
        : std::runtime_error(message)
        , m_sqlState(std::move(sqlState)) {}

    const std::string &sqlState() const { return m_sqlState; }
    bool isRetryable() const { return m_sqlState == "40001" || m_sqlState == "40P01"; }

private:
    std::string m_sqlState;
};
