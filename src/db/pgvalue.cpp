/*
 * Converts single values between PostgreSQL's text format and DbValue. kindOf picks a kind from a
 * column's type oid and modifier, and fromText parses the text for that kind, with fixed-position
 * readers for dates and times that fall back to Qt's ISO parsing; currency stays exact as an
 * integer of ten-thousandths. Timestamps go through a LocalClock, which the kind-taking overload
 * lets a caller keep for a column, while the oid-taking one makes a new clock per value. toText
 * goes the other way and throws for null or other values.
 */
#include "pgvalue.h"

#include "dberror.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <limits>

namespace PgValue {
namespace {

// Type oids of the built-in types (pg_type.dat); fixed across server versions.
enum : Oid {
    BoolOid = 16,
    NameOid = 19,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    TextOid = 25,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    BpcharOid = 1042,
    VarcharOid = 1043,
    DateOid = 1082,
    TimestampOid = 1114,
    TimestampTzOid = 1184,
    NumericOid = 1700,
};

constexpr int VarHeaderSize = 4;

// A NUMERIC modifier is ((precision << 16) | scale) + 4, or -1 when undeclared: NUMERIC(18,4)
// gives 1179656, and (1179656 - 4) & 0xffff is 4; -1 stays -1.
int numericScale(int typmod) {
    return typmod < VarHeaderSize ? -1 : (typmod - VarHeaderSize) & 0xffff;
}

// The general reading of a date, for what the fixed "YYYY-MM-DD" form below does not cover.
QDate parseDateSlowly(QByteArrayView text) {
    // Only the first ten characters are read, dropping a time after the date; an unreadable date
    // gives an invalid QDate.
    return QDate::fromString(QString::fromLatin1(text.first(std::min<qsizetype>(10, text.size()))),
                             Qt::ISODate);
}

// The digits at text[from, from + count) as a number; -1 when one is no digit.
int digits(QByteArrayView text, qsizetype from, qsizetype count) {
    // The caller must make sure text holds from + count characters; nothing is bounds-checked
    // here.
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Reads "YYYY-MM-DD" digit by digit: going through QString and QDate::fromString costs more
// than the rest of a large read together.
QDate parseDate(QByteArrayView text) {
    // The fast path needs dashes at 4 and 7 and either nothing after the date or a space before a
    // time, as in "2026-12-12 10:20:30"; anything else takes the slow way.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-' || (text.size() > 10 && text[10] != ' '))
        return parseDateSlowly(text);
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    if (year < 0 || month < 0 || day < 0)
        return parseDateSlowly(text);
    return QDate(year, month, day);
}

// "HH:MM:SS[.ffffff]" up to a zone or the end; an invalid time when it is not that.
QTime parseClock(QByteArrayView clock) {
    if (clock.size() < 8 || clock[2] != ':' || clock[5] != ':')
        return {};
    const int hour = digits(clock, 0, 2);
    const int minute = digits(clock, 3, 2);
    const int second = digits(clock, 6, 2);
    if (hour < 0 || minute < 0 || second < 0)
        return {};
    if (clock.size() > 8 && clock[8] != '.')
        return {};
    // Milliseconds from the first three decimals; a fraction that is no number counts as none.
    const QByteArrayView fraction = clock.size() > 9 ? clock.sliced(9) : QByteArrayView();
    int msec = 0;
    for (qsizetype i = 0; i < 3; ++i) {
        const int digit = i < fraction.size() ? digits(fraction, i, 1) : 0;
        if (digit < 0) {
            msec = 0;
            break;
        }
        msec = msec * 10 + digit;
    }
    return QTime(hour, minute, second, msec);
}

// "2026-12-12 10:20:30[.ffffff][+05]": the wall-clock time as the server shows it in its zone.
QDateTime parseTimestamp(QByteArrayView text, LocalClock &clock) {
    const QDate date = parseDate(text);
    // The time starts after the date and its space; the first sign after that starts the zone,
    // since the clock part has none: "10:20:30.5+05" keeps "10:20:30.5". An unreadable time
    // becomes midnight.
    QByteArrayView rest = text.size() > 11 ? text.sliced(11) : QByteArrayView();
    qsizetype zone = rest.size();
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == '+' || rest[i] == '-') {
            zone = i;
            break;
        }
    }
    const QTime time = parseClock(rest.first(zone));
    return clock.at(date, time.isValid() ? time : QTime(0, 0));
}

QByteArray currencyText(qint64 scaled) {
    const bool negative = scaled < 0;
    // Negated in unsigned arithmetic so the smallest qint64 does not overflow. -12345 gives
    // "-1.2345", 5 gives "0.0005".
    const quint64 magnitude = negative ? quint64(0) - quint64(scaled) : quint64(scaled);
    QByteArray text = QByteArray::number(magnitude / 10000) + '.' +
                      QByteArray::number(magnitude % 10000).rightJustified(4, '0');
    return negative ? '-' + text : text;
}

} // namespace

DbValue::Kind kindOf(Oid type, int typmod) {
    switch (type) {
    case BoolOid:
        return DbValue::Kind::Boolean;
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid:
        return DbValue::Kind::Integer;
    case Float4Oid:
    case Float8Oid:
        return DbValue::Kind::Double;
    case NumericOid: {
        const int scale = numericScale(typmod);
        // NUMERIC(18,4) or NUMERIC(10,0) is Currency; NUMERIC(10,6) and bare NUMERIC (scale -1)
        // are Double.
        return scale >= 0 && scale <= 4 ? DbValue::Kind::Currency : DbValue::Kind::Double;
    }
    case DateOid:
        return DbValue::Kind::Date;
    case TimestampOid:
    case TimestampTzOid:
        return DbValue::Kind::DateTime;
    default:
        return DbValue::Kind::Text;
    }
}

bool parseCurrency(QByteArrayView text, qint64 &scaled) {
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return false;
    constexpr quint64 Limit = quint64(std::numeric_limits<qint64>::max());
    quint64 value = 0;
    int decimals = -1;
    bool roundUp = false;
    bool digits = false;
    // After the fourth decimal only the fifth digit is looked at, to decide rounding: "12.34567"
    // collects 123456, the 7 sets roundUp, and the result is 123457.
    for (char c : text) {
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        digits = true;
        if (decimals >= 4) {
            if (decimals == 4)
                roundUp = c >= '5';
            ++decimals;
            continue;
        }
        // Refuses before value * 10 + digit would pass the largest qint64.
        if (value > (Limit - quint64(c - '0')) / 10)
            return false;
        value = value * 10 + quint64(c - '0');
        if (decimals >= 0)
            ++decimals;
    }
    if (!digits)
        return false;
    // Pads to four decimals: "5" becomes 50000, "1.5" becomes 15000.
    for (int d = std::max(decimals, 0); d < 4; ++d) {
        if (value > Limit / 10)
            return false;
        value *= 10;
    }
    // Rounding acts on the magnitude before the sign is applied, so it goes away from zero:
    // "-0.00005" gives -1.
    if (roundUp) {
        if (value == Limit)
            return false;
        ++value;
    }
    scaled = negative ? -qint64(value) : qint64(value);
    return true;
}

DbValue fromText(const char *text, int length, Oid type, int typmod) {
    LocalClock clock;
    // A new clock per call, so no day's offset is reused between values.
    return fromText(QByteArrayView(text, length), kindOf(type, typmod), clock);
}

DbValue fromText(QByteArrayView raw, DbValue::Kind kind, LocalClock &clock) {
    switch (kind) {
    case DbValue::Kind::Boolean:
        // Any text other than "t" or "true" reads as false.
        return DbValue::fromBool(raw == "t" || raw == "true");
    case DbValue::Kind::Integer:
        return DbValue::fromInt(raw.toLongLong());
    case DbValue::Kind::Double:
        return DbValue::fromDouble(raw.toDouble());
    case DbValue::Kind::Currency: {
        qint64 scaled = 0;
        if (parseCurrency(raw, scaled))
            return DbValue::fromCurrency(scaled);
        // A text parseCurrency refuses, out of range or not a plain decimal, is read as a double
        // instead.
        return DbValue::fromDouble(raw.toDouble());
    }
    case DbValue::Kind::Date:
        return DbValue::fromDate(parseDate(raw));
    case DbValue::Kind::DateTime:
        return DbValue::fromDateTime(parseTimestamp(raw, clock));
    default:
        return DbValue::fromText(QString::fromUtf8(raw));
    }
}

QByteArray toText(const DbValue &value) {
    switch (value.kind()) {
    case DbValue::Kind::Integer:
        return QByteArray::number(value.toInt());
    case DbValue::Kind::Double:
        // The shortest text that reads back as the same double: the decimal a dealer typed
        // (50000.3), where 17 digits would send the binary's expansion (50000.300000000003),
        // which the exchange's checks of decimals refuse.
        return QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case DbValue::Kind::Currency:
        return currencyText(value.currencyScaled());
    case DbValue::Kind::Text:
        return value.toText().toUtf8();
    case DbValue::Kind::Date:
        return value.toDate().toString(Qt::ISODate).toLatin1();
    case DbValue::Kind::DateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    case DbValue::Kind::Boolean:
        return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case DbValue::Kind::Null:
    case DbValue::Kind::Other:
        break;
    }
    // Null and Other reach this throw, which names the value's type code.
    throw DbError(QStringLiteral("Значение типа %1 нельзя передать серверу БД").arg(value.typeCode()));
}

} // namespace PgValue
