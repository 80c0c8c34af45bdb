#pragma once

#include <QRegularExpression>
#include <QString>

// Statements of the swap calculator, sent exactly as written here. Single server values are
// read with statements built around the numbers.
namespace CalcSql {

// Tradable instruments.
inline const QString qInstSql = QStringLiteral("SELECT \n"
                                               " D.* \n"
                                               "FROM DV_Inst D \n"
                                               "WHERE IN_ZAPRET=0 AND IN_DEL=1\n"
                                               "ORDER BY IN_ID");

// Currencies.
inline const QString qVipSql = QStringLiteral("SELECT * FROM DV_VIP WHERE VI_COD<>0");

// A number typed by the trader as it goes into a statement: its first ',' becomes '.'. A text
// that is not a plain number goes in as a quoted literal, so that the server refuses it as a
// number and nothing typed can change the statement.
inline QString typedNumber(const QString &typed) {
    QString text = typed;
    const qsizetype comma = text.indexOf(u',');
    if (comma >= 0)
        text[comma] = u'.';
    static const QRegularExpression numeral(
        QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?\\s*$"));
    if (numeral.match(text).hasMatch())
        return text;
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// Current base (cross) rate of an instrument.
inline QString crossKursSql(int inId) {
    return QStringLiteral("select df_getcrosskurs(") + QString::number(inId) + QStringLiteral(") from dual");
}

// Final rate of an instrument by the exchange's formula.
inline QString finCourseSql(int inId) {
    return QStringLiteral("select DPK_Calc.CalcFinCourse(") + QString::number(inId) +
           QStringLiteral(" ) from dual");
}

// Final rate for the base rate the trader typed.
inline QString finByBaseCourseSql(int inId, const QString &baseRateText) {
    return QStringLiteral("select DPK_Calc.CalcFinByBaseCourse(") + QString::number(inId) + u',' +
           typedNumber(baseRateText) + QStringLiteral(" ) from dual");
}

// Final rate over the number of days the trader typed.
inline QString finCourseByDaySql(int inId, const QString &daysText) {
    return QStringLiteral("select DPK_Calc.CalcFinCourseByDay(") + QString::number(inId) + u',' +
           typedNumber(daysText) + QStringLiteral(" ) from dual");
}

} // namespace CalcSql
