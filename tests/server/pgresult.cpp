/*
 * Owns one PGresult and reads its cells as text by column name or index. Moves hand the pointer
 * over and leave null behind, so only one owner clears it.
 */
#include "pgresult.h"

#include <cmath>
#include <stdexcept>
#include <utility>

PgResult::PgResult(PGresult *result)
    : m_result(result) {}

PgResult::~PgResult() {
    PQclear(m_result);
}

PgResult::PgResult(PgResult &&other) noexcept
    : m_result(std::exchange(other.m_result, nullptr)) {}

PgResult &PgResult::operator=(PgResult &&other) noexcept {
    if (this != &other) {
        // Frees the current result before taking the other's, so assignment never leaks.
        PQclear(m_result);
        m_result = std::exchange(other.m_result, nullptr);
    }
    return *this;
}

bool PgResult::ok() const {
    const auto status = PQresultStatus(m_result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

std::string PgResult::errorMessage() const {
    // A null result has no libpq message to read.
    return m_result ? PQresultErrorMessage(m_result) : "no result";
}

std::string PgResult::sqlState() const {
    const char *state = m_result ? PQresultErrorField(m_result, PG_DIAG_SQLSTATE) : nullptr;
    return state ? state : "";
}

int PgResult::rows() const {
    return m_result ? PQntuples(m_result) : 0;
}

int PgResult::columns() const {
    return m_result ? PQnfields(m_result) : 0;
}

int PgResult::column(const std::string &name) const {
    // An unknown name maps to −1 and throws, so a misspelled out parameter fails loudly rather
    // than reading column 0.
    const int index = m_result ? PQfnumber(m_result, name.c_str()) : -1;
    if (index < 0)
        throw std::out_of_range("no column " + name + " in the result");
    return index;
}

bool PgResult::isNull(int row, const std::string &name) const {
    return PQgetisnull(m_result, row, column(name)) != 0;
}

std::string PgResult::text(int row, const std::string &name) const {
    return textAt(row, column(name));
}

std::string PgResult::textAt(int row, int col) const {
    // Range is checked before reading, since libpq would not throw on a bad cell.
    if (row < 0 || row >= rows() || col < 0 || col >= PQnfields(m_result))
        throw std::out_of_range("no cell " + std::to_string(row) + "," + std::to_string(col) +
                                " in the result");
    // A null cell reads as an empty string, which integer and number then turn into 0.
    return PQgetisnull(m_result, row, col) ? std::string() : std::string(PQgetvalue(m_result, row, col));
}

long long PgResult::integer(int row, const std::string &name) const {
    const std::string value = text(row, name);
    // Rounds to the nearest integer, so "5.00" gives 5 and "-11" gives −11.
    return value.empty() ? 0 : std::llround(std::stod(value));
}

double PgResult::number(int row, const std::string &name) const {
    const std::string value = text(row, name);
    return value.empty() ? 0.0 : std::stod(value);
}
