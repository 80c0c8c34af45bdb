#pragma once

#include <QString>

// Statements of the trading board, sent exactly as written here.
namespace BoardSql {

// Tradable instruments with the number of their active orders.
inline const QString qInstSql =
    QStringLiteral("SELECT\n"
                   " D.IN_ID, \n"
                   " D.IN_NAME, \n"
                   " D.IN_BASEACTIVE, \n"
                   " DF_GetCrossKurs(d.in_id) CrossKurs, \n"
                   " (SELECT COUNT(BU_ID) FROM D_BUYSALE WHERE BU_CVI=D.IN_ID AND BU_SP IN (1,3)) CNT \n"
                   " FROM D_Inst D, D_BUYSALE B\n"
                   " WHERE IN_DEL=1 \n"
                   "    AND IN_ZAPRET=0\n"
                   "    AND B.BU_CVI(+)=D.IN_ID \n"
                   "GROUP BY D.IN_ID, D.IN_NAME, D.IN_BASEACTIVE\n"
                   "ORDER BY D.IN_ID");

// Statistics of the current instrument.
inline const QString qDzrgSql =
    QStringLiteral("SELECT \n"
                   "    d.* , \n"
                   "    ABS(dz_bbst-dz_SBST) MidKurs,\n"
                   "    (SELECT  DECODE(MAX(DE_COSTBEG),  NULL, 0, MAX(DE_COSTBEG))   MAXCOST FROM D_DEALS "
                   "WHERE DE_CVI=:CVI) MAXCOST,\n"
                   "    (SELECT  DECODE(MIN(DE_COSTBEG),  NULL, 0, MIN(DE_COSTBEG))   MINCOST FROM D_DEALS "
                   "WHERE DE_CVI=:CVI) MINCOST\n"
                   "FROM d_dzrg d \n"
                   "WHERE dz_cvi = :CVI\n"
                   "ORDER BY dz_cod");

// Deals of the current instrument.
inline const QString qDealsSql = QStringLiteral("SELECT \n"
                                                "    D.*,     \n"
                                                "    DI.IN_NAME, \n"
                                                "    S.BU_CCL SCCL, \n"
                                                "    B.BU_CCL BCCL,\n"
                                                "    Get_time_norm(D.DE_TIME) DTime \n"
                                                "FROM \n"
                                                "    D_Deals d, \n"
                                                "    D_INST DI, \n"
                                                "    D_BUYSALE B, \n"
                                                "    D_BUYSALE S\n"
                                                "WHERE DE_CVI=:CVI \n"
                                                "AND  DE_CVI=IN_ID \n"
                                                "AND D.DE_SALE=S.BU_ID(+) \n"
                                                "AND D.DE_BUY=B.BU_ID(+)  \n"
                                                "ORDER BY DE_TIME");

// The deals of the current instrument added after the last one the board holds: the deals
// statement with one more condition. Only as safe as the order in which deals become visible;
// see DealsFeed.
inline const QString qDealsSinceSql = QStringLiteral("SELECT \n"
                                                     "    D.*,     \n"
                                                     "    DI.IN_NAME, \n"
                                                     "    S.BU_CCL SCCL, \n"
                                                     "    B.BU_CCL BCCL,\n"
                                                     "    Get_time_norm(D.DE_TIME) DTime \n"
                                                     "FROM \n"
                                                     "    D_Deals d, \n"
                                                     "    D_INST DI, \n"
                                                     "    D_BUYSALE B, \n"
                                                     "    D_BUYSALE S\n"
                                                     "WHERE DE_CVI=:CVI \n"
                                                     "AND  DE_CVI=IN_ID \n"
                                                     "AND D.DE_ID > :LASTID \n"
                                                     "AND D.DE_SALE=S.BU_ID(+) \n"
                                                     "AND D.DE_BUY=B.BU_ID(+)  \n"
                                                     "ORDER BY DE_TIME");

// How many deals the current instrument has and the highest of their ids: when both match
// what the board holds plus what it reads anew, nothing was removed.
inline const QString DealsMarkSql =
    QStringLiteral("SELECT COUNT(DE_ID) CNT, MAX(DE_ID) MAXID FROM D_DEALS WHERE DE_CVI=:CVI");

// System orders, sell/buy.
inline const QString qZSaleSql = QStringLiteral("SELECT \n"
                                                "    B.* , \n"
                                                "    DI.IN_NAME, \n"
                                                "    Get_time_norm(B.BU_TIME) BTime, \n"
                                                "    DECODE(BU_TYPE,2, 'Нет', 'Да') IsSys, \n"
                                                "    DECODE(BU_MARK, 1, 'Да', 'Нет') IsConc,\n"
                                                "    DECODE(BU_CCL, :P_DILER, 1, 0) MY_ZAY\n"
                                                "FROM d_buysale B, D_INST DI\n"
                                                "WHERE BU_BUYSALE=1 \n"
                                                "AND BU_CVI=IN_ID\n"
                                                "AND BU_SP in (1, 3, 5)\n"
                                                "AND BU_CVI= :CVI\n"
                                                "AND BU_TYPE=1\n"
                                                "ORDER BY  BU_SWAP DESC, BU_TIME ASC");

// System orders, buy/sell.
inline const QString qZBuySql = QStringLiteral("SELECT \n"
                                               "    B.*, \n"
                                               "    DI.IN_NAME, \n"
                                               "    Get_time_norm(B.BU_TIME) BTime, \n"
                                               "    DECODE(BU_TYPE,2, 'Нет', 'Да') IsSys, \n"
                                               "    DECODE(BU_MARK, 1, 'Да', 'Нет') IsConc,\n"
                                               "    DECODE(BU_CCL, :P_DILER, 1, 0) MY_ZAY\n"
                                               "FROM d_buysale B, D_INST DI\n"
                                               "WHERE BU_BUYSALE=0 \n"
                                               "AND BU_CVI=IN_ID\n"
                                               "AND BU_SP in (1, 3, 5)\n"
                                               "AND BU_CVI= :CVI\n"
                                               "AND BU_TYPE=1\n"
                                               "ORDER BY  BU_SWAP DESC, BU_TIME ASC");

// Non-system orders of both directions.
inline const QString qZBuySaleNoSysSql =
    QStringLiteral("SELECT \n"
                   "    B.*, \n"
                   "    DI.IN_NAME, \n"
                   "    Get_time_norm(B.BU_TIME) BTime, \n"
                   "    DECODE(BU_TYPE,2, 'Нет', 'Да') IsSys, \n"
                   "    DECODE(BU_MARK, 1, 'Да', 'Нет') IsConc, \n"
                   "    DECODE(BU_BUYSALE, 1, 'продажу/покупку', 'покупку/продажу') BuySale,\n"
                   "    DECODE(BU_CCL, :P_DILER, 1, 0) MY_ZAY\n"
                   "FROM d_buysale B, D_INST DI\n"
                   "WHERE  \n"
                   "BU_CVI=IN_ID\n"
                   "AND BU_SP in (1, 3, 5)\n"
                   "AND BU_CVI= :CVI\n"
                   "AND BU_TYPE=2\n"
                   "ORDER BY  BU_SWAP DESC, BU_TIME ASC");

// The instrument's orders changed since a look at the exchange's counters (its horizon), with
// every column of the three books' statements: the books are brought up to date from them
// rather than read again.
inline const QString qBookChangesSql =
    QStringLiteral("SELECT \n"
                   "    B.*, \n"
                   "    DI.IN_NAME, \n"
                   "    Get_time_norm(B.BU_TIME) BTime, \n"
                   "    DECODE(BU_TYPE,2, 'Нет', 'Да') IsSys, \n"
                   "    DECODE(BU_MARK, 1, 'Да', 'Нет') IsConc, \n"
                   "    DECODE(BU_BUYSALE, 1, 'продажу/покупку', 'покупку/продажу') BuySale,\n"
                   "    DECODE(BU_CCL, :P_DILER, 1, 0) MY_ZAY\n"
                   "FROM d_buysale B, D_INST DI\n"
                   "WHERE BU_CVI=IN_ID\n"
                   "AND BU_CVI= :CVI\n"
                   "AND BU_ID IN (SELECT * FROM BOOK_CHANGES(:CVI, :SINCE))");

// The participant's trading accounts.
inline const QString qAccSql = QStringLiteral("select A.* \n"
                                              ",DECODE(AC_VIP,2,'Доллары США', \n"
                                              " Decode(Ac_vip,20,'Евро','Узб. сум')) ValName\n"
                                              "from  dv_ACCMN A \n"
                                              "WHERE  AC_TYPE=7 \n"
                                              "AND AC_UCL=:UCL\n"
                                              "and rownum<4 order by  Ac_Vip desc");

// The open trading day, or the server's date when no day is open.
inline const QString TradingDaySql = QStringLiteral("SELECT DECODE(MAX(D.DA_DAY), NULL, TRUNC(SYSDATE), "
                                                    "MAX(D.DA_DAY))   PRDAT FROM TB_DAYS D WHERE D.DA_PR=1");

// The exchange's change counters the session may read: the market's, each instrument's orders
// (with its count of open orders), deals and statistics, and its own participant's accounts and
// deals.
inline const QString ChangesSql = QStringLiteral("SELECT CH_KIND, CH_KEY, CH_COUNT FROM DV_CHANGES");

// The counters of the views of one instrument: the market's, the instrument's books, deals
// and statistics, the session's own accounts' and deals', and every instrument's count of
// open orders.
inline const QString BoardChangesSql =
    QStringLiteral("SELECT CH_KIND, CH_KEY, CH_COUNT FROM BOARD_CHANGES(:CVI)");

// Certificate of one deal, with the Uzbek direction words for current deals.
inline const QString SE_BIRSVIDSql =
    QStringLiteral("SELECT * FROM\n"
                   "(\n"
                   "SELECT\n"
                   "    D.*,\n"
                   "    (SELECT IN_NAME FROM D_INST  WHERE IN_ID= D.DE_CVI) CVI_NAME,\n"
                   "    get_time_norm(D.DE_TIME) TIME_NORM,\n"
                   "     DECODE(:P_DILER, D.DE_SBANK , 'сотув', D.DE_BBANK, 'харид') BUYSALE1,\n"
                   "     DECODE(:P_DILER, D.DE_BBANK , 'сотув', D.DE_SBANK, 'харид') BUYSALE2,\n"
                   "     D.DE_SWAP*D.DE_KOL DOXOD          \n"
                   "FROM D_DEALS D\n"
                   "UNION ALL\n"
                   "SELECT\n"
                   "    A.*,\n"
                   "    (SELECT IN_NAME FROM D_INST  WHERE IN_ID= A.DE_CVI) CVI_NAME,\n"
                   "    get_time_norm(A.DE_TIME) TIME_NORM,\n"
                   "    DECODE(:P_DILER, A.DE_SBANK , 'Продажа', A.DE_BBANK, 'Покупка') BUYSALE1,\n"
                   "    DECODE(:P_DILER, A.DE_BBANK , 'Продажа', A.DE_SBANK, 'Покупка') BUYSALE2,\n"
                   "    A.DE_SWAP*A.DE_KOL DOXOD                 \n"
                   "FROM D_ADEALS A\n"
                   ") T\n"
                   "WHERE \n"
                   "    DE_ID = :P_ID AND (T.DE_SBANK=:P_DILER OR T.DE_BBANK=:P_DILER) \n"
                   "ORDER BY\n"
                   "    T.DE_ID");

} // namespace BoardSql
