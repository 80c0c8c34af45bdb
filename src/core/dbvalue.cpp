/*
 * Builds tagged values through the from* factories and converts them on read: each to* method
 * switches on the kind, so a value read as another kind is converted rather than refused. Kinds
 * with no sensible reading give zero, false, empty text or an invalid date. Integer, Currency,
 * Boolean and Other share the integer field, and Date and DateTime share the date-time field.
 * Currency always travels as the amount times CurrencyScale.
 */
#include "core/dbvalue.h"

#include "core/numbertext.h"

#include <cmath>
#include <limits>

namespace {

constexpr qint64 CurrencyScale = 10000;
const QString DateFormat = QStringLiteral("dd.MM.yyyy");
const QString DateTimeFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss");

// NaN and infinities give 0. Values at or beyond ±9.2e18, just inside the qint64 range of about
// ±9.22e18, saturate to the limits instead of reaching llround, so 1e19 gives the maximum.
// Everything else is rounded half away from zero.
qint64 roundToInt64(double value) {
    if (!std::isfinite(value))
        return 0;
    constexpr double limit = 9.2e18;
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value <= -limit)
        return std::numeric_limits<qint64>::min();
    return std::llround(value);
}

} // namespace

DbValue DbValue::fromInt(qint64 value) {
    DbValue result;
    result.m_kind = Kind::Integer;
    result.m_int = value;
    return result;
}

DbValue DbValue::fromDouble(double value) {
    DbValue result;
    result.m_kind = Kind::Double;
    result.m_double = value;
    return result;
}

DbValue DbValue::fromCurrency(qint64 scaledBy10000) {
    DbValue result;
    result.m_kind = Kind::Currency;
    result.m_int = scaledBy10000;
    return result;
}

DbValue DbValue::fromText(const QString &value) {
    DbValue result;
    result.m_kind = Kind::Text;
    result.m_text = value;
    return result;
}

DbValue DbValue::fromDate(const QDate &value) {
    DbValue result;
    result.m_kind = Kind::Date;
    result.m_dateTime = QDateTime(value, QTime(0, 0));
    return result;
}

DbValue DbValue::fromDateTime(const QDateTime &value) {
    DbValue result;
    result.m_kind = Kind::DateTime;
    result.m_dateTime = value;
    return result;
}

DbValue DbValue::fromBool(bool value) {
    DbValue result;
    result.m_kind = Kind::Boolean;
    result.m_int = value ? 1 : 0;
    return result;
}

DbValue DbValue::other(int typeCode) {
    DbValue result;
    result.m_kind = Kind::Other;
    result.m_int = typeCode;
    return result;
}

// Other values report the code they were created with. Every other kind reports its enum ordinal,
// so Null is 0 and Boolean is 7.
int DbValue::typeCode() const {
    return m_kind == Kind::Other ? int(m_int) : int(m_kind);
}

qint64 DbValue::toInt() const {
    switch (m_kind) {
    case Kind::Integer:
    case Kind::Boolean:
        return m_int;
    case Kind::Double:
        return roundToInt64(m_double);
    case Kind::Currency:
        // Currency reads as the whole amount rounded half away from zero: 25000 (2.5) gives 3 and
        // 12345 (1.2345) gives 1.
        return roundToInt64(double(m_int) / CurrencyScale);
    case Kind::Text:
        // Text goes through NumberTextToFloatDef with 0.0 as the fallback, then through the same
        // saturating rounding.
        return roundToInt64(NumberTextToFloatDef(m_text, 0.0));
    default:
        return 0;
    }
}

double DbValue::toDouble() const {
    switch (m_kind) {
    case Kind::Integer:
    case Kind::Boolean:
        return double(m_int);
    case Kind::Double:
        return m_double;
    case Kind::Currency:
        return double(m_int) / CurrencyScale;
    case Kind::Text:
        return NumberTextToFloatDef(m_text, 0.0);
    default:
        return 0.0;
    }
}

qint64 DbValue::currencyScaled() const {
    switch (m_kind) {
    case Kind::Currency:
        return m_int;
    case Kind::Integer:
    case Kind::Boolean:
        return m_int * CurrencyScale;
    default:
        return roundToInt64(toDouble() * CurrencyScale);
    }
}

QString DbValue::toText() const {
    switch (m_kind) {
    case Kind::Integer:
        return QString::number(m_int);
    case Kind::Double:
        return FloatToStr(m_double);
    case Kind::Currency:
        return CurrToStr(m_int);
    case Kind::Text:
        return m_text;
    case Kind::Date:
        return m_dateTime.date().toString(DateFormat);
    case Kind::DateTime:
        return m_dateTime.toString(DateTimeFormat);
    case Kind::Boolean:
        return m_int ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Null:
    case Kind::Other:
        break;
    }
    return QString();
}

QDate DbValue::toDate() const {
    switch (m_kind) {
    case Kind::Date:
    case Kind::DateTime:
        return m_dateTime.date();
    case Kind::Text:
        // Only the dd.MM.yyyy form, after trimming, parses; anything else gives an invalid QDate.
        return QDate::fromString(m_text.trimmed(), DateFormat);
    default:
        return QDate();
    }
}

QDateTime DbValue::toDateTime() const {
    switch (m_kind) {
    case Kind::Date:
    case Kind::DateTime:
        return m_dateTime;
    case Kind::Text: {
        const QString text = m_text.trimmed();
        const QDateTime dateTime = QDateTime::fromString(text, DateTimeFormat);
        // Text is tried first with its time and then as a bare date at midnight. When neither
        // parses, the date is invalid and so is the result.
        return dateTime.isValid() ? dateTime : QDateTime(QDate::fromString(text, DateFormat), QTime(0, 0));
    }
    default:
        return QDateTime();
    }
}

bool DbValue::toBool() const {
    switch (m_kind) {
    case Kind::Integer:
    case Kind::Boolean:
    case Kind::Currency:
        return m_int != 0;
    case Kind::Double:
        return m_double != 0.0;
    case Kind::Text:
        // Only the word True, in any case, reads as true; 1 or yes read as false. This matches
        // what toText writes for Boolean.
        return m_text.trimmed().compare(u"True", Qt::CaseInsensitive) == 0;
    default:
        return false;
    }
}

bool DbValue::operator==(const DbValue &other) const {
    // Values of different kinds never compare equal, even Integer 1 and Currency 10000, which both
    // read as 1.
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Kind::Null:
        return true;
    case Kind::Double:
        return m_double == other.m_double;
    case Kind::Text:
        return m_text == other.m_text;
    case Kind::Date:
    case Kind::DateTime:
        return m_dateTime == other.m_dateTime;
    // Integer, Currency, Boolean and Other compare their shared integer field.
    default:
        return m_int == other.m_int;
    }
}
