#pragma once

#include "core/dbvalue.h"

#include <QString>

// A named parameter of a statement. Out and in/out parameters of a procedure call receive the
// values the server returns.
class DbParam {
public:
    enum class Direction { In, Out, InOut };

    explicit DbParam(const QString &name);

    QString name() const { return m_name; }

    Direction direction() const { return m_direction; }
    void setDirection(Direction direction) { m_direction = direction; }

    // The declared kind; a value of another kind is sent converted to it where that makes sense.
    DbValue::Kind dataType() const { return m_dataType; }
    void setDataType(DbValue::Kind kind) { m_dataType = kind; }

    DbValue value() const { return m_value; }
    void setValue(const DbValue &value) { m_value = value; }
    void clear() { m_value = DbValue(); }
    bool isNull() const { return m_value.isNull(); }

    void setAsInteger(qint64 value) { m_value = DbValue::fromInt(value); }
    void setAsFloat(double value) { m_value = DbValue::fromDouble(value); }
    void setAsString(const QString &value) { m_value = DbValue::fromText(value); }
    qint64 asInteger() const;
    double asFloat() const;
    QString asString() const { return m_value.toText(); }

    // The value as it is sent: declared kind applied; empty text is null, as Oracle treats it.
    DbValue boundValue() const;

private:
    QString m_name;
    Direction m_direction = Direction::In;
    DbValue::Kind m_dataType = DbValue::Kind::Null;
    DbValue m_value;
};
