#include "compactvalue.h"

#include <bit>

CompactValue CompactValue::of(const DbValue &value, QStringList &texts) {
    CompactValue compact;
    compact.m_kind = value.kind();
    switch (value.kind()) {
    case DbValue::Kind::Null:
        break;
    case DbValue::Kind::Integer:
        compact.m_bits = value.toInt();
        break;
    case DbValue::Kind::Boolean:
        compact.m_bits = value.toBool() ? 1 : 0;
        break;
    case DbValue::Kind::Currency:
        compact.m_bits = value.currencyScaled();
        break;
    case DbValue::Kind::Double:
        compact.m_bits = std::bit_cast<qint64>(value.toDouble());
        break;
    case DbValue::Kind::Date:
        compact.m_bits = value.toDate().toJulianDay();
        break;
    case DbValue::Kind::DateTime: {
        const QDateTime at = value.toDateTime();
        compact.m_bits = at.isValid() ? at.toMSecsSinceEpoch() : 0;
        compact.m_extra = at.isValid() ? at.offsetFromUtc() : InvalidTime;
        break;
    }
    case DbValue::Kind::Text:
        compact.m_extra = qint32(texts.size());
        texts.append(value.toText());
        break;
    case DbValue::Kind::Other:
        compact.m_bits = value.typeCode();
        break;
    }
    return compact;
}

DbValue CompactValue::value(const QStringList &texts, DateCache &dates) const {
    switch (m_kind) {
    case DbValue::Kind::Null:
        return {};
    case DbValue::Kind::Integer:
        return DbValue::fromInt(m_bits);
    case DbValue::Kind::Boolean:
        return DbValue::fromBool(m_bits != 0);
    case DbValue::Kind::Currency:
        return DbValue::fromCurrency(m_bits);
    case DbValue::Kind::Double:
        return DbValue::fromDouble(std::bit_cast<double>(m_bits));
    case DbValue::Kind::Date: {
        auto date = dates.find(m_bits);
        if (date == dates.end())
            date = dates.insert(m_bits, DbValue::fromDate(QDate::fromJulianDay(m_bits)));
        return *date;
    }
    case DbValue::Kind::DateTime:
        if (m_extra == InvalidTime)
            return DbValue::fromDateTime(QDateTime());
        return DbValue::fromDateTime(QDateTime::fromMSecsSinceEpoch(m_bits, Qt::OffsetFromUTC, m_extra));
    case DbValue::Kind::Text:
        return DbValue::fromText(texts.at(m_extra));
    case DbValue::Kind::Other:
        return DbValue::other(int(m_bits));
    }
    return {};
}
