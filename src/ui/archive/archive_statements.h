#pragma once

#include <QString>

// Statements of the deals archive and its certificate, sent exactly as written here.
namespace ArchiveSql {

// Deals of the participant over one day or a date range, current and archived. Both modes
// are limited to the deals in which the participant is a party (the exchange, 1, and the
// clearing participant, 25, see all): the day-or-range choice is bracketed as one condition,
// so that the participant condition does not bind to the one-day branch alone.
inline const QString SE_BITIMSql =
    QStringLiteral("SELECT * FROM\n"
                   "(\n"
                   "SELECT\n"
                   "    D.*,\n"
                   "    (SELECT IN_NAME FROM D_INST  WHERE IN_ID= D.DE_CVI) CVI_NAME,\n"
                   "    get_time_norm(D.DE_TIME) TIME_NORM,\n"
                   "    DECODE(:P_DILER, D.DE_SBANK , 'Продажа', D.DE_BBANK, 'Покупка') BUYSALE1,\n"
                   "    DECODE(:P_DILER, D.DE_BBANK , 'Продажа', D.DE_SBANK, 'Покупка') BUYSALE2,\n"
                   "    D.DE_SWAP*D.DE_KOL DOXOD          \n"
                   "FROM D_DEALS D\n"
                   "UNION ALL\n"
                   "SELECT\n"
                   "    A.*,\n"
                   "    (SELECT IN_NAME FROM D_INST  WHERE IN_ID= A.DE_CVI) CVI_NAME,\n"
                   "    get_time_norm(A.DE_TIME) TIME_NORM,\n"
                   "    DECODE(:P_DILER, A.DE_SBANK , 'Продажа', A.DE_BBANK, 'Покупка') BUYSALE1,\n"
                   "    DECODE(:P_DILER, A.DE_BBANK , 'Продажа', A.DE_SBANK, 'Покупка') BUYSALE2,\n"
                   "    A.DE_SWAP*A.DE_KOL DOXOD       \n"
                   "FROM D_ADEALS A\n"
                   ") T\n"
                   "WHERE \n"
                   "    (((T.DE_DAT BETWEEN TO_DATE(:P_FROM, 'dd.mm.yyyy') AND TO_DATE(:P_TO, 'dd.mm.yyyy')) "
                   "AND :P_INTERVAL=0)\n"
                   "    OR ((T.DE_DAT = TO_DATE(:P_FROM, 'dd.mm.yyyy')) AND :P_INTERVAL=1)) AND "
                   "(T.DE_SBANK=:P_DILER OR T.DE_BBANK=:P_DILER OR 1=:P_DILER OR 25=:P_DILER)\n"
                   "ORDER BY\n"
                   "    T.DE_ID");

// Certificate of one deal with the participant's name.
inline const QString SE_BIRSVIDSql =
    QStringLiteral("SELECT * FROM\n"
                   "(\n"
                   "SELECT\n"
                   "    D.*,\n"
                   "    (SELECT IN_NAME FROM D_INST  WHERE IN_ID= D.DE_CVI) CVI_NAME,\n"
                   "    get_time_norm(D.DE_TIME) TIME_NORM,\n"
                   "     DECODE(:P_DILER, D.DE_SBANK , 'Продажа', D.DE_BBANK, 'Покупка') BUYSALE1,\n"
                   "     DECODE(:P_DILER, D.DE_BBANK , 'Продажа', D.DE_SBANK, 'Покупка') BUYSALE2,\n"
                   "     D.DE_SWAP*D.DE_KOL DOXOD,\n"
                   "     (SELECT UL_LNAME FROM SP_UCLNT WHERE UL_COD=:P_DILER) BANKNAME          \n"
                   "FROM D_DEALS D\n"
                   "UNION ALL\n"
                   "SELECT\n"
                   "    A.*,\n"
                   "    (SELECT IN_NAME FROM D_INST  WHERE IN_ID= A.DE_CVI) CVI_NAME,\n"
                   "    get_time_norm(A.DE_TIME) TIME_NORM,\n"
                   "    DECODE(:P_DILER, A.DE_SBANK , 'Продажа', A.DE_BBANK, 'Покупка') BUYSALE1,\n"
                   "    DECODE(:P_DILER, A.DE_BBANK , 'Продажа', A.DE_SBANK, 'Покупка') BUYSALE2,\n"
                   "    A.DE_SWAP*A.DE_KOL DOXOD,\n"
                   "    (SELECT UL_LNAME FROM SP_UCLNT WHERE UL_COD=:P_DILER) BANKNAME                 \n"
                   "FROM D_ADEALS A\n"
                   ") T\n"
                   "WHERE \n"
                   "    DE_ID = :P_ID AND (T.DE_SBANK=:P_DILER OR T.DE_BBANK=:P_DILER) \n"
                   "ORDER BY\n"
                   "    T.DE_ID");

} // namespace ArchiveSql
