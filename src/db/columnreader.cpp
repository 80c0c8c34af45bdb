/*
 * Converts one result column's cells into values. The column's kind is looked up once, when the
 * reader is built. Text and date columns reuse the value already made for a text they have seen
 * before.
 */
#include "columnreader.h"

#include "pgvalue.h"

ColumnReader::ColumnReader(std::shared_ptr<pg_result> result, int column, Oid type, int typmod)
    : m_result(std::move(result))
    , m_column(column)
    , m_kind(PgValue::kindOf(type, typmod)) {
    // Numbers convert faster than they are looked up; each time stamp is a value of its own.
    m_shares = m_kind == DbValue::Kind::Text || m_kind == DbValue::Kind::Date;
}

DbValue ColumnReader::at(int row) {
    const PGresult *result = m_result.get();
    // A default-built reader has no result, so every row reads as null here.
    if (!result || row < 0 || row >= PQntuples(result) || PQgetisnull(result, row, m_column))
        return {};
    const QByteArrayView text(PQgetvalue(result, row, m_column), PQgetlength(result, row, m_column));
    if (!m_shares)
        return PgValue::fromText(text, m_kind, m_clock);
    const auto seen = m_shared.constFind(text);
    if (seen != m_shared.cend())
        return *seen;
    DbValue value = PgValue::fromText(text, m_kind, m_clock);
    // Once the cache is full, new texts are still converted but are no longer stored.
    if (m_shared.size() < MaxShared)
        m_shared.insert(text, value);
    return value;
}
