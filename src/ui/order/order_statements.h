#pragma once

#include <QString>

// Statements of the order window, sent exactly as written here. Single server values are read
// with statements built around plain decimal numbers.
namespace OrderSql {

// Tradable instruments.
inline const QString qInstSql = QStringLiteral("SELECT \n"
                                               " D.* \n"
                                               "FROM DV_Inst D \n"
                                               "WHERE IN_ZAPRET=0 AND IN_DEL=1 \n"
                                               "order by IN_ID");

// Active participants, the counterparties of a non-system order.
inline const QString qBankSql =
    QStringLiteral("SELECT  ul_cod, ul_charcode, SUBSTR(UL_SNAME, 1, 50) UL_LNAME \n"
                   "FROM sp_uclnt\n"
                   "WHERE ul_del=1 \n"
                   "ORDER BY TO_NUMBER(ul_charcode)");

// One order with the day count of its instrument.
inline const QString qBSSql =
    QStringLiteral("SELECT \n"
                   "    BS.*,\n"
                   "    (SELECT IN_COUNT FROM D_INST WHERE IN_ID=BS.BU_CVI) SWAP_DAY \n"
                   "FROM D_BUYSALE BS   \n"
                   "WHERE BU_ID=:BU_ID");

// Positions of the participant; VIP 0 selects every currency.
inline const QString qAccSql = QStringLiteral("SELECT A.* \n"
                                              "FROM DV_ACCMN A \n"
                                              "WHERE  A.AC_TYPE=7 \n"
                                              "AND A.AC_UCL=:UCL \n"
                                              "AND (AC_VIP=:VIP OR 0=:VIP)");

// The commission rate.
inline const QString qKomissSql = QStringLiteral("SELECT\n"
                                                 "*\n"
                                                 "FROM D_KOMISS\n"
                                                 "WHERE KO_DEL=1");

// Asked once before an order is stored; the answer is not used.
inline const QString GetNewBSIDSql = QStringLiteral("SELECT DERIVATIVES.GetNewBSID from dual ");

// Number of the current trading session.
inline const QString CurTorgNumSql = QStringLiteral("SELECT DERIVATIVES.CURTORGNUM ct from dual");

// The order read for a withdrawal: this text followed by the order id.
inline const QString BuySaleByIdSql = QStringLiteral("SELECT * FROM D_BUYSALE WHERE BU_ID=");

inline QString buySaleByIdSql(qint64 buId) {
    return BuySaleByIdSql + QString::number(buId);
}

// Current base (cross) rate of an instrument.
inline QString crossKursSql(int inId) {
    return QStringLiteral("SELECT DF_GetCrossKurs(") + QString::number(inId) + QStringLiteral(") FROM DUAL");
}

// Final rate of an instrument by the exchange's formula.
inline QString finCourseSql(int inId) {
    return QStringLiteral("SELECT DPK_Calc.CalcFinCourse(") + QString::number(inId) +
           QStringLiteral(") FROM DUAL");
}

// Final rate for a given base rate: the rate in general form, '.' as decimal point.
inline QString finByBaseCourseSql(int inId, double baseRate) {
    return QStringLiteral("SELECT DPK_Calc.CalcFinByBaseCourse(") + QString::number(inId) +
           QStringLiteral(", ") + QString::number(baseRate, 'g', 15).toUpper() +
           QStringLiteral(") FROM DUAL");
}

// Official rate of a currency in UZS.
inline QString kursSql(int currencyCode) {
    return QStringLiteral("SELECT DF_GETKURS(") + QString::number(currencyCode) +
           QStringLiteral(") from dual");
}

// Number of deals of an instrument in a session.
inline QString dealCountSql(int inId, qint64 session) {
    return QStringLiteral("SELECT COUNT(*) CNT FROM D_DEALS WHERE DE_CVI=") + QString::number(inId) +
           QStringLiteral(" AND DE_TORGNUM=") + QString::number(session);
}

// Average swap points of those deals, 0 when there are none.
inline QString avgSwapSql(int inId, qint64 session) {
    return QStringLiteral(
               "SELECT DECODE(AVG(DE_SWAP), NULL, 0, AVG(DE_SWAP)) ASwap FROM D_DEALS  WHERE DE_CVI=") +
           QString::number(inId) + QStringLiteral(" AND DE_TORGNUM=") + QString::number(session);
}

} // namespace OrderSql
