#pragma once

#include "core/dbvalue.h"

#include <QHash>
#include <QStringList>
#include <limits>

// A grid cell's value in 16 bytes, where a DbValue takes 56: numbers, dates and times are held
// inline and texts in the row's list of texts. A large grid is mostly memory, and filling that
// memory for the first time was most of its load.
class CompactValue {
public:
    CompactValue() = default;

    // Dates rebuilt once per day: a date is midnight in the workstation's zone, which costs a
    // look at the zone to build.
    using DateCache = QHash<qint64, DbValue>;

    static CompactValue of(const DbValue &value, QStringList &texts);
    DbValue value(const QStringList &texts, DateCache &dates) const;

    bool operator==(const CompactValue &other) const = default;

private:
    // m_extra of a time stamp that is no valid point in time.
    static constexpr qint32 InvalidTime = std::numeric_limits<qint32>::min();

    qint64 m_bits = 0;  // the integer, the double's bits, the Julian day or ms since the epoch
    qint32 m_extra = 0; // the text's index, or a time stamp's offset from UTC in seconds
    DbValue::Kind m_kind = DbValue::Kind::Null;
};
