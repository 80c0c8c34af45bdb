#include "pgvalue.h"

#include "dberror.h"

#include <QDateTime>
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

int numericScale(int typmod) {
    return typmod < VarHeaderSize ? -1 : (typmod - VarHeaderSize) & 0xffff;
}

QDate parseDate(QByteArrayView text) {
    return QDate::fromString(QString::fromLatin1(text.first(std::min<qsizetype>(10, text.size()))),
                             Qt::ISODate);
}

// "2026-12-12 10:20:30[.ffffff][+05]": the wall-clock time as the server shows it in its zone.
QDateTime parseTimestamp(QByteArrayView text) {
    const QDate date = parseDate(text);
    QByteArrayView rest = text.size() > 11 ? text.sliced(11) : QByteArrayView();
    qsizetype zone = rest.size();
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == '+' || rest[i] == '-') {
            zone = i;
            break;
        }
    }
    QByteArray clock = rest.first(zone).toByteArray();
    const qsizetype dot = clock.indexOf('.');
    int msec = 0;
    if (dot >= 0) {
        msec = clock.mid(dot + 1).leftJustified(3, '0').left(3).toInt();
        clock.truncate(dot);
    }
    QTime time = QTime::fromString(QString::fromLatin1(clock), QStringLiteral("HH:mm:ss"));
    if (time.isValid())
        time = time.addMSecs(msec);
    return QDateTime(date, time.isValid() ? time : QTime(0, 0));
}

QByteArray currencyText(qint64 scaled) {
    const bool negative = scaled < 0;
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
        if (value > (Limit - quint64(c - '0')) / 10)
            return false;
        value = value * 10 + quint64(c - '0');
        if (decimals >= 0)
            ++decimals;
    }
    if (!digits)
        return false;
    for (int d = std::max(decimals, 0); d < 4; ++d) {
        if (value > Limit / 10)
            return false;
        value *= 10;
    }
    if (roundUp) {
        if (value == Limit)
            return false;
        ++value;
    }
    scaled = negative ? -qint64(value) : qint64(value);
    return true;
}

DbValue fromText(const char *text, int length, Oid type, int typmod) {
    const QByteArrayView raw(text, length);
    switch (kindOf(type, typmod)) {
    case DbValue::Kind::Boolean:
        return DbValue::fromBool(raw == "t" || raw == "true");
    case DbValue::Kind::Integer:
        return DbValue::fromInt(raw.toLongLong());
    case DbValue::Kind::Double:
        return DbValue::fromDouble(raw.toDouble());
    case DbValue::Kind::Currency: {
        qint64 scaled = 0;
        if (parseCurrency(raw, scaled))
            return DbValue::fromCurrency(scaled);
        return DbValue::fromDouble(raw.toDouble());
    }
    case DbValue::Kind::Date:
        return DbValue::fromDate(parseDate(raw));
    case DbValue::Kind::DateTime:
        return DbValue::fromDateTime(parseTimestamp(raw));
    default:
        return DbValue::fromText(QString::fromUtf8(raw));
    }
}

QByteArray toText(const DbValue &value) {
    switch (value.kind()) {
    case DbValue::Kind::Integer:
        return QByteArray::number(value.toInt());
    case DbValue::Kind::Double:
        return QByteArray::number(value.toDouble(), 'g', 17);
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
    throw DbError(QStringLiteral("Значение типа %1 нельзя передать серверу БД").arg(value.typeCode()));
}

} // namespace PgValue
