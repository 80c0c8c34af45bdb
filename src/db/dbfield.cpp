/*
 * Reads one column's cell in its query's current row and converts it to text, a whole number or a
 * double, with null read as zero. Fixed-point amounts are rounded to whole numbers without going
 * through double.
 */
#include "dbfield.h"

#include "dbquery.h"

#include <cmath>

namespace {

// Whole units of a fixed-point amount, half away from zero, without passing through double.
qint64 roundedUnits(qint64 scaled) {
    // Amounts are scaled by 10000: 25000 gives (25000+5000)/10000 = 3, 24999 gives 2, and -25000
    // gives -3.
    return scaled >= 0 ? (scaled + 5000) / 10000 : -((-scaled + 5000) / 10000);
}

} // namespace

DbField::DbField(const DbQuery &query, int index, const QString &name, DbValue::Kind kind)
    : m_query(query)
    , m_index(index)
    , m_name(name)
    , m_kind(kind) {}

bool DbField::isFloat() const {
    return m_kind == DbValue::Kind::Double || m_kind == DbValue::Kind::Currency;
}

DbValue DbField::value() const {
    // recNo() is 1-based, so this is the current row's index; with no current row it is -1, and
    // valueAt returns null.
    return m_query.valueAt(m_query.recNo() - 1, m_index);
}

QString DbField::asString() const {
    return value().toText();
}

qint64 DbField::asInteger() const {
    const DbValue v = value();
    switch (v.kind()) {
    case DbValue::Kind::Null:
        return 0;
    case DbValue::Kind::Double:
        return qint64(std::llround(v.toDouble()));
    case DbValue::Kind::Currency:
        return roundedUnits(v.currencyScaled());
    case DbValue::Kind::Text:
        // Text that does not parse as a whole number gives 0.
        return v.toText().trimmed().toLongLong();
    default:
        return v.toInt();
    }
}

double DbField::asFloat() const {
    const DbValue v = value();
    if (v.isNull())
        return 0.0;
    if (v.kind() == DbValue::Kind::Text)
        return v.toText().trimmed().toDouble();
    return v.toDouble();
}
