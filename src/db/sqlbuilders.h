#pragma once

#include "core/dbvalue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

// Raised when a statement cannot be built from the values given; nothing is built then.
class SqlBuildError : public std::runtime_error {
public:
    explicit SqlBuildError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Builders for the few statements whose values are written into the text as constants.
// Column and table names go in unchanged: callers pass only names of their own.
QString VarToSqlConstStr(const DbValue &value);
QString GetWhereClause(const QStringList &names, const QList<DbValue> &values);
QString GetDeleteSQL(const QString &table, const QStringList &names, const QList<DbValue> &values);
