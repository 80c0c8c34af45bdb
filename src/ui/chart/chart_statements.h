#pragma once

#include <QString>

// Statements of the swap-points chart, sent exactly as written here. They read the market
// through the same views as the board, as the dealer logged in.
namespace ChartSql {

// The day's deals of the instrument, oldest first.
inline const QString qDayDealsSql = QStringLiteral("SELECT D.DE_ID, D.DE_TIME, D.DE_SWAP, D.DE_KOL\n"
                                                   "FROM D_DEALS D\n"
                                                   "WHERE D.DE_CVI=:CVI\n"
                                                   "ORDER BY D.DE_TIME, D.DE_ID");

// The best points of the two system books as matching sees them: the highest sell/buy
// points and the lowest buy/sell points among the open competitive orders; the exchange's
// clock, which the deals' times are on; and the count and highest id of the day's deals,
// which tell whether the deals need reading again.
inline const QString qBestPointsSql =
    QStringLiteral("SELECT\n"
                   " (SELECT MAX(S.BU_SWAP) FROM D_BUYSALE S WHERE S.BU_CVI=:CVI AND S.BU_BUYSALE=1 "
                   "AND S.BU_TYPE=1 AND S.BU_SP IN (1, 3)) SALEBEST,\n"
                   " (SELECT MIN(B.BU_SWAP) FROM D_BUYSALE B WHERE B.BU_CVI=:CVI AND B.BU_BUYSALE=0 "
                   "AND B.BU_TYPE=1 AND B.BU_SP IN (1, 3)) BUYBEST,\n"
                   " LOCALTIMESTAMP READAT,\n"
                   " (SELECT COUNT(D.DE_ID) FROM D_DEALS D WHERE D.DE_CVI=:CVI) DEALCNT,\n"
                   " (SELECT MAX(D.DE_ID) FROM D_DEALS D WHERE D.DE_CVI=:CVI) DEALMAX\n"
                   "FROM DUAL");

// The archived deals of the instrument over a range of days, in the order they were made
// within each day: the last of a day is its close.
inline const QString qArchiveDealsSql =
    QStringLiteral("SELECT A.DE_ID, A.DE_DAT, A.DE_TIME, A.DE_SWAP\n"
                   "FROM D_ADEALS A\n"
                   "WHERE A.DE_CVI=:CVI\n"
                   "AND A.DE_DAT BETWEEN TO_DATE(:P_FROM, 'dd.mm.yyyy') AND TO_DATE(:P_TO, 'dd.mm.yyyy')\n"
                   "ORDER BY A.DE_DAT, A.DE_TIME, A.DE_ID");

} // namespace ChartSql
