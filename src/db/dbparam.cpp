#include "dbparam.h"

#include <cmath>

DbParam::DbParam(const QString &name)
    : m_name(name) {}

qint64 DbParam::asInteger() const {
    if (m_value.kind() == DbValue::Kind::Double)
        return qint64(std::llround(m_value.toDouble()));
    if (m_value.kind() == DbValue::Kind::Currency)
        return qint64(std::llround(double(m_value.currencyScaled()) / 10000.0));
    return m_value.isNull() ? 0 : m_value.toInt();
}

double DbParam::asFloat() const {
    return m_value.isNull() ? 0.0 : m_value.toDouble();
}

DbValue DbParam::boundValue() const {
    if (m_value.kind() == DbValue::Kind::Text && m_value.toText().isEmpty())
        return DbValue();
    const bool numeric = m_value.kind() == DbValue::Kind::Double || m_value.kind() == DbValue::Kind::Currency;
    if (m_dataType == DbValue::Kind::Integer && numeric)
        return DbValue::fromInt(asInteger());
    return m_value;
}
