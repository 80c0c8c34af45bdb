/*
 * Holds a parameter's value and converts it for reading and sending. Fractional numbers are
 * rounded half away from zero whenever they are read or sent as whole numbers.
 */
#include "dbparam.h"

#include <cmath>

namespace {

// Whole units of a fixed-point amount, half away from zero, without passing through double.
qint64 roundedUnits(qint64 scaled) {
    // At scale 10000, 15000 becomes 2 and -15000 becomes -2.
    return scaled >= 0 ? (scaled + 5000) / 10000 : -((-scaled + 5000) / 10000);
}

} // namespace

DbParam::DbParam(const QString &name)
    : m_name(name) {}

qint64 DbParam::asInteger() const {
    if (m_value.kind() == DbValue::Kind::Double)
        return qint64(std::llround(m_value.toDouble()));
    if (m_value.kind() == DbValue::Kind::Currency)
        return roundedUnits(m_value.currencyScaled());
    return m_value.isNull() ? 0 : m_value.toInt();
}

double DbParam::asFloat() const {
    return m_value.isNull() ? 0.0 : m_value.toDouble();
}

DbValue DbParam::boundValue() const {
    // Empty text becomes null before any conversion to the declared kind applies.
    if (m_value.kind() == DbValue::Kind::Text && m_value.toText().isEmpty())
        return DbValue();
    const bool numeric = m_value.kind() == DbValue::Kind::Double || m_value.kind() == DbValue::Kind::Currency;
    // For a parameter declared Integer, a double 2.5 is sent as 3 and currency 24999 (2.4999) as
    // 2.
    if (m_dataType == DbValue::Kind::Integer && numeric)
        return DbValue::fromInt(asInteger());
    return m_value;
}
