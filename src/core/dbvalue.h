#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// A value read from or sent to the trading database, tagged with its kind.
// Currency is fixed point: a 64-bit integer holding the amount times 10 000.
class DbValue {
public:
    enum class Kind { Null, Integer, Double, Currency, Text, Date, DateTime, Boolean, Other };

    DbValue() = default;

    static DbValue fromInt(qint64 value);
    static DbValue fromDouble(double value);
    static DbValue fromCurrency(qint64 scaledBy10000);
    static DbValue fromText(const QString &value);
    static DbValue fromDate(const QDate &value);
    static DbValue fromDateTime(const QDateTime &value);
    static DbValue fromBool(bool value);
    // A value of a kind the terminal cannot handle; typeCode identifies that kind.
    static DbValue other(int typeCode);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    int typeCode() const;

    qint64 toInt() const;
    double toDouble() const;
    qint64 currencyScaled() const;
    // Numbers use the process decimal separator and no thousands separator;
    // currency shows up to four decimals without trailing zeros.
    QString toText() const;
    QDate toDate() const;
    QDateTime toDateTime() const;
    bool toBool() const;

    bool operator==(const DbValue &other) const;

private:
    Kind m_kind = Kind::Null;
    qint64 m_int = 0; // Integer, Currency (scaled), Boolean, Other (type code)
    double m_double = 0.0;
    QString m_text;
    QDateTime m_dateTime; // Date keeps the time at midnight
};
