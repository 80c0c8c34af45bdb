#pragma once

#include "core/dbvalue.h"

#include <QString>

class DbQuery;

// A column of an open dataset; its value is the one of the dataset's current row.
class DbField {
public:
    DbField(const DbQuery &query, int index, const QString &name, DbValue::Kind kind);

    QString fieldName() const { return m_name; }
    int index() const { return m_index; }
    DbValue::Kind kind() const { return m_kind; }
    // Floating-point columns: double and fixed-point numbers.
    bool isFloat() const;

    DbValue value() const;
    bool isNull() const { return value().isNull(); }
    QString asString() const;
    qint64 asInteger() const;
    double asFloat() const;

    QString displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &format) { m_displayFormat = format; }

private:
    const DbQuery &m_query;
    int m_index;
    QString m_name;
    DbValue::Kind m_kind;
    QString m_displayFormat;
};
