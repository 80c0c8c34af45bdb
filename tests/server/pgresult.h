#pragma once

#include <libpq-fe.h>
#include <string>

// Owns one libpq result; values are read by column name, which is how the
// procedures' out parameters come back from CALL.
class PgResult {
public:
    explicit PgResult(PGresult *result);
    ~PgResult();
    PgResult(PgResult &&other) noexcept;
    PgResult &operator=(PgResult &&other) noexcept;
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;

    bool ok() const;
    std::string errorMessage() const;
    std::string sqlState() const;

    int rows() const;
    int columns() const;
    int column(const std::string &name) const;
    bool isNull(int row, const std::string &name) const;
    std::string text(int row, const std::string &name) const;
    std::string textAt(int row, int column) const;
    long long integer(int row, const std::string &name) const;
    double number(int row, const std::string &name) const;

private:
    PGresult *m_result;
};
