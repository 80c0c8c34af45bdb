/*
 * Builds SQL text in which values are written as literal constants. VarToSqlConstStr turns one
 * DbValue into a literal. GetWhereClause joins name and value pairs into a WHERE clause through
 * it, and GetDeleteSQL puts a DELETE in front of that clause. When names and values differ in
 * count, or a value has no literal form, the builders throw SqlBuildError instead of returning
 * partial text.
 */
#include "db/sqlbuilders.h"

namespace {

QString countMismatch(const QString &routine, qsizetype names, qsizetype values) {
    return routine + QStringLiteral(": Передано параметров (%1) меньше чем требует SQL-запрос (%2)")
                         .arg(names)
                         .arg(values);
}

// Every single quote inside is doubled before the text is wrapped, so O'Brien becomes 'O''Brien'
// and the literal cannot end early.
QString quoted(const QString &text) {
    QString inner = text;
    inner.replace(u'\'', QStringLiteral("''"));
    return u'\'' + inner + u'\'';
}

} // namespace

SqlBuildError::SqlBuildError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message) {}

// The two text checks run before the kind switch, so a Text value reading "Null" goes out bare
// rather than quoted.
QString VarToSqlConstStr(const DbValue &value) {
    const QString text = value.toText();
    // A caller may pass a ready-made date expression, and the word null in any case means NULL.
    if (text.contains(QStringLiteral("CDate('")))
        return text;
    if (text.toLower() == u"null")
        return text;

    switch (value.kind()) {
    case DbValue::Kind::Null:
        return QStringLiteral("NULL");
    case DbValue::Kind::Integer:
    case DbValue::Kind::Double:
    case DbValue::Kind::Currency:
        // Numbers keep their text with any comma turned into a point: a Double whose text is 3,5
        // becomes 3.5.
        return QString(text).replace(u',', u'.');
    case DbValue::Kind::Text:
    case DbValue::Kind::Date:
    case DbValue::Kind::DateTime:
        // An empty text, date or datetime is written as NULL rather than as ''.
        return text.isEmpty() ? QStringLiteral("NULL") : quoted(text);
    case DbValue::Kind::Boolean:
        return text;
    case DbValue::Kind::Other:
        break;
    }
    throw SqlBuildError(QStringLiteral("VarToSqlConstStr: значение неизвестного типа ") +
                        QString::number(value.typeCode()));
}

QString GetWhereClause(const QStringList &names, const QList<DbValue> &values) {
    if (names.size() != values.size())
        throw SqlBuildError(countMismatch(QStringLiteral("GetWhereClause"), names.size(), values.size()));
    QString conditions;
    for (qsizetype i = 0; i < names.size(); ++i)
        conditions += QStringLiteral(" AND ") + names.at(i) + QStringLiteral("= ") +
                      VarToSqlConstStr(values.at(i)) + u' ';
    // The leading 1=1 lets every condition start with AND. With no names, the clause is just WHERE
    // 1=1, which matches every row.
    return QStringLiteral(" WHERE 1=1 ") + conditions;
}

QString GetDeleteSQL(const QString &table, const QStringList &names, const QList<DbValue> &values) {
    if (names.size() != values.size())
        throw SqlBuildError(countMismatch(QStringLiteral("CreateIBQuery"), names.size(), values.size()));
    return QStringLiteral("DELETE FROM  ") + table + QStringLiteral("  ") + GetWhereClause(names, values);
}
