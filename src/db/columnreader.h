#pragma once

#include "core/dbvalue.h"
#include "localclock.h"

#include <QByteArrayView>
#include <QHash>
#include <libpq-fe.h>
#include <memory>

// Reads one column of a result row after row. The column's kind is looked up once, and texts
// and dates that the column holds again (a trading day, an instrument's name, a direction) are
// converted once and shared: converting a date asks the C library for the zone, and shared
// texts keep a large grid small.
class ColumnReader {
public:
    ColumnReader() = default; // a column that is not there: every cell null
    ColumnReader(std::shared_ptr<pg_result> result, int column, Oid type, int typmod);

    DbValue at(int row);

private:
    // Past this many different values a column is taken for one of unique values (times, ids).
    static constexpr qsizetype MaxShared = 1024;

    std::shared_ptr<pg_result> m_result; // kept alive for the texts m_shared points into
    int m_column = -1;
    DbValue::Kind m_kind = DbValue::Kind::Null;
    bool m_shares = false;
    QHash<QByteArrayView, DbValue> m_shared;
    LocalClock m_clock;
};
