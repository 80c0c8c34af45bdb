/*
 * Sends every statement the terminal uses to a test database as a freshly logged-in dealer. Each
 * one is bound with sample values through DbQuery by parameter name, then opened as a query or
 * executed as a call. A database error is reported with the translated statement text. Otherwise
 * every column the windows read must appear, in any letter case, among the result's fields, or for
 * a call among what the call returns. Only names are compared, so a statement that finds no rows
 * still passes.
 */
#include "db/db_statements.h"
#include "db/dberror.h"
#include "dbtestfixture.h"
#include "startup/startup_statements.h"
#include "ui/archive/archive_statements.h"
#include "ui/board/board_statements.h"
#include "ui/calc/calc_statements.h"
#include "ui/chart/chart_statements.h"
#include "ui/main/main_statements.h"
#include "ui/order/order_statements.h"

#include <QMap>
#include <libpq-fe.h>

namespace {

// Every statement the terminal sends, with values for its parameters and the columns (or, for a
// procedure call, the returned parameters) that the windows read from it.
struct Statement {
    // Used only as the trace label, so a failure names its statement.
    const char *name;
    // The text as the terminal holds it; the connection translates it before it is sent, and that
    // translation is what failures print.
    QString sql;
    // Values bound by parameter name. QMap visits them in key order, so binding order does not
    // follow the statement.
    QMap<QString, DbValue> params;
    QStringList columns;
    // Chooses execute over open, and makes the check read returned parameters instead of field
    // names.
    bool isCall = false;
};

class StatementCatalogue : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        if (IsSkipped())
            return;
        // The dealer code and login made here are reused by the catalogue: 9501 as the user
        // parameters, and "dbcat"/"catpass" for the sign-in call.
        participant = participantWithAccounts();
        logInAsNewDealer(9501, participant, "dbcat", "catpass");
        instrument =
            std::stoi(exchange->scalar("SELECT min(in_id) FROM d_inst WHERE in_del = 1 AND in_zapret = 0"));
        // With no order or deal in the database the ids fall back to 1. The lookups still run,
        // just without rows, which the name check allows.
        const std::string order = exchange->scalar("SELECT min(bu_id) FROM d_buysale");
        orderId = order.empty() ? 1 : std::stoi(order);
        const std::string deal = exchange->scalar("SELECT min(de_id) FROM d_adeals");
        dealId = deal.empty() ? 1 : std::stoi(deal);
    }

    QList<Statement> statements() const;
    void check(const Statement &s);
    // The parameters a procedure call returns, by name.
    QStringList returnedParams(const Statement &s, DbQuery &q);

    int participant = 0;
    int instrument = 0;
    int orderId = 0;
    int dealId = 0;
};

DbValue i(qint64 v) {
    return DbValue::fromInt(v);
}
DbValue t(const char *v) {
    return DbValue::fromText(QString::fromUtf8(v));
}
// Splits on single spaces only, so a list written with two spaces in a row would yield an empty
// name that no statement returns.
QStringList cols(const char *list) {
    return QString::fromLatin1(list).split(u' ');
}

// Built on each call from the fixture's ids, so it must run after SetUp. Larger column lists are
// unions of smaller ones: the book is the order columns plus five more, and a certificate is the
// deal columns plus five.
QList<Statement> StatementCatalogue::statements() const {
    const DbValue cvi = i(instrument);
    const DbValue me = i(participant);
    const QStringList order =
        cols("BU_ID BU_CVI BU_BUYSALE BU_TYPE BU_MARK BU_COSTTYPE BU_SP BU_CCL BU_CCL2 BU_OSTO "
             "BU_KOL BU_BASEKURS BU_COST BU_SWAP BU_TIME BU_PART");
    const QStringList book = order + cols("IN_NAME BTIME ISSYS ISCONC MY_ZAY");
    const QStringList deal =
        cols("DE_ID DE_PP DE_DAT DE_TIME DE_CVI DE_SBANK DE_BBANK DE_SALE DE_BUY DE_KOL DE_SUM "
             "DE_KOL2 DE_COSTBEG DE_COSTEND DE_SWAP DE_DAT1 DE_DAT2 DE_SKOMIS DE_BKOMIS");
    const QStringList certificate = deal + cols("CVI_NAME TIME_NORM BUYSALE1 BUYSALE2 DOXOD");
    const QStringList instruments = cols("IN_ID IN_NAME IN_BASEACTIVE IN_PAYACTIVE IN_COUNT");
    const QStringList result = cols("RES RESSTR");
    return {
        {"DbSql::qAcc", DbSql::qAccSql, {{"ucl", me}}, cols("AC_ID AC_VIP AC_FCTVIR")},
        {"DbSql::SE_BANKNAME", DbSql::SE_BANKNAMESql, {{"P_CCL", me}}, cols("UL_COD UL_LNAME")},
        {"DbSql::SwapNoConc", DbSql::SwapNoConcSql, {}, cols("SWAP")},
        {"DbSql::qProcProtInsert",
         DbSql::qProcProtInsertSql,
         {{"PBUID", i(-1)},
          {"PTYPE", i(8)},
          {"PCCL", me},
          {"PUSER", i(9501)},
          {"RES", i(0)},
          {"RESSTR", t("")}},
         result,
         true},
        {"DbSql::qDoDeal", DbSql::qDoDealSql, {{"RES", i(0)}, {"RESSTR", t("")}}, result, true},
        {"DbSql::qRefillDzrg", DbSql::qRefillDzrgSql, {{"RES", i(0)}, {"RESSTR", t("")}}, result, true},
        {"DbSql::qReCall",
         DbSql::qReCallSql,
         {{"BUID", i(-1)}, {"RES", i(0)}, {"RESSTR", t("")}},
         result,
         true},
        {"DbSql::qAddBS",
         DbSql::qAddBSSql,
         {{"BU_CCL", me},
          {"BU_CUS", i(9501)},
          {"BU_CCL2", i(0)},
          {"BU_CVI", cvi},
          {"BU_BUYSALE", i(1)},
          {"BU_TYPE", i(1)},
          {"BU_MARK", i(1)},
          {"BU_COSTTYPE", i(1)},
          {"BU_SWAP", DbValue::fromDouble(12.5)},
          {"BU_PART", i(1)},
          {"BU_KOL", DbValue::fromDouble(1000)},
          {"BU_BASEK", DbValue::fromDouble(12650.5)},
          {"RES", i(0)},
          {"RESSTR", t("")}},
         result,
         true},
        {"DbSql::NewResume", DbSql::NewResumeSql, {}, cols("P_TOKEN"), true},
        {"DbSql::Resume", DbSql::ResumeSql, {{"P_TOKEN", t("00")}}, cols("P_NEWTOKEN RES RESSTR"), true},
        {"StartupSql::PL_Avtor",
         StartupSql::PL_AvtorSql,
         {{"P_USERNAME", t("dbcat")}, {"P_PASSWORD", t("catpass")}},
         cols("P_USERCODE P_BANKCODE P_NAME P_SOST P_TOKEN_VER P_ERRCODE P_ERRMESS"),
         true},
        {"StartupSql::PL_Version",
         StartupSql::PL_VersionSql,
         {{"P_APP_VER", i(3)}},
         cols("P_ERRCODE P_ERRMESS"),
         true},
        {"StartupSql::PL_TOKEN_SN",
         StartupSql::PL_TOKEN_SNSql,
         {{"P_USERCODE", i(9501)}},
         cols("P_TOKEN_SERIAL_NUMBER"),
         true},
        {"MainSql::SE_BANKNAME", MainSql::SE_BANKNAMESql, {{"P_CCL", me}}, cols("UL_COD UL_LNAME")},
        {"BoardSql::qInst", BoardSql::qInstSql, {}, cols("IN_ID IN_NAME IN_BASEACTIVE CROSSKURS CNT")},
        {"BoardSql::qDzrg",
         BoardSql::qDzrgSql,
         {{"CVI", cvi}},
         cols("DZ_COD DZ_CVI DZ_SMAX DZ_SMIN DZ_KLST DZ_BBST DZ_SBST DZ_AVGKURS MIDKURS MAXCOST MINCOST")},
        {"BoardSql::qDeals", BoardSql::qDealsSql, {{"CVI", cvi}}, deal + cols("IN_NAME SCCL BCCL DTIME")},
        {"BoardSql::qZSale", BoardSql::qZSaleSql, {{"P_DILER", me}, {"CVI", cvi}}, book},
        {"BoardSql::qZBuy", BoardSql::qZBuySql, {{"P_DILER", me}, {"CVI", cvi}}, book},
        {"BoardSql::qZBuySaleNoSys",
         BoardSql::qZBuySaleNoSysSql,
         {{"P_DILER", me}, {"CVI", cvi}},
         book + cols("BUYSALE")},
        {"BoardSql::qBookChanges",
         BoardSql::qBookChangesSql,
         {{"P_DILER", me}, {"CVI", cvi}, {"SINCE", i(0)}},
         book + cols("BUYSALE")},
        {"BoardSql::qAcc", BoardSql::qAccSql, {{"UCL", me}}, cols("AC_ID AC_NUMB AC_VIP AC_FCTVIR VALNAME")},
        {"BoardSql::TradingDay", BoardSql::TradingDaySql, {}, cols("PRDAT")},
        {"BoardSql::Changes", BoardSql::ChangesSql, {}, cols("CH_KIND CH_KEY CH_COUNT")},
        {"BoardSql::BoardChanges",
         BoardSql::BoardChangesSql,
         {{"CVI", cvi}},
         cols("CH_KIND CH_KEY CH_COUNT")},
        {"BoardSql::SE_BIRSVID",
         BoardSql::SE_BIRSVIDSql,
         {{"P_DILER", me}, {"P_ID", i(dealId)}},
         certificate},
        {"ChartSql::qDayDeals", ChartSql::qDayDealsSql, {{"CVI", cvi}}, cols("DE_ID DE_TIME DE_SWAP DE_KOL")},
        {"ChartSql::qBestPoints",
         ChartSql::qBestPointsSql,
         {{"CVI", cvi}},
         cols("SALEBEST BUYBEST READAT DEALCNT DEALMAX")},
        {"ChartSql::qArchiveDeals",
         ChartSql::qArchiveDealsSql,
         {{"CVI", cvi}, {"P_FROM", t("01.01.2000")}, {"P_TO", t("31.12.2099")}},
         cols("DE_ID DE_DAT DE_TIME DE_SWAP")},
        {"ArchiveSql::SE_BITIM",
         ArchiveSql::SE_BITIMSql,
         {{"P_DILER", me}, {"P_FROM", t("01.01.2000")}, {"P_TO", t("31.12.2099")}, {"P_INTERVAL", i(0)}},
         certificate},
        {"ArchiveSql::SE_BIRSVID",
         ArchiveSql::SE_BIRSVIDSql,
         {{"P_DILER", me}, {"P_ID", i(dealId)}},
         certificate + cols("BANKNAME")},
        {"OrderSql::qInst", OrderSql::qInstSql, {}, instruments},
        {"OrderSql::qBank", OrderSql::qBankSql, {}, cols("UL_COD UL_CHARCODE UL_LNAME")},
        {"OrderSql::qBS", OrderSql::qBSSql, {{"BU_ID", i(orderId)}}, order + cols("SWAP_DAY")},
        {"OrderSql::qAcc", OrderSql::qAccSql, {{"UCL", me}, {"VIP", i(0)}}, cols("AC_ID AC_VIP AC_FCTVIR")},
        {"OrderSql::qKomiss", OrderSql::qKomissSql, {}, cols("KO_PROC")},
        {"OrderSql::GetNewBSID", OrderSql::GetNewBSIDSql, {}, cols("GETNEWBSID")},
        {"OrderSql::CurTorgNum", OrderSql::CurTorgNumSql, {}, cols("CT")},
        {"OrderSql::buySaleById", OrderSql::buySaleByIdSql(orderId), {}, order},
        {"OrderSql::crossKurs", OrderSql::crossKursSql(instrument), {}, cols("DF_GETCROSSKURS")},
        {"OrderSql::finCourse", OrderSql::finCourseSql(instrument), {}, cols("CALCFINCOURSE")},
        {"OrderSql::finByBaseCourse",
         OrderSql::finByBaseCourseSql(instrument, 12650.25),
         {},
         cols("CALCFINBYBASECOURSE")},
        {"OrderSql::kurs", OrderSql::kursSql(2), {}, cols("DF_GETKURS")},
        {"OrderSql::dealCount", OrderSql::dealCountSql(instrument, 1), {}, cols("CNT")},
        {"OrderSql::avgSwap", OrderSql::avgSwapSql(instrument, 1), {}, cols("ASWAP")},
        {"CalcSql::qInst", CalcSql::qInstSql, {}, instruments},
        {"CalcSql::qVip", CalcSql::qVipSql, {}, cols("VI_COD VI_NAME VI_DAYS VI_PERCENT VI_ABBR")},
        {"CalcSql::crossKurs", CalcSql::crossKursSql(instrument), {}, cols("DF_GETCROSSKURS")},
        {"CalcSql::finCourse", CalcSql::finCourseSql(instrument), {}, cols("CALCFINCOURSE")},
        {"CalcSql::finByBaseCourse",
         CalcSql::finByBaseCourseSql(instrument, QStringLiteral("12650,25")),
         {},
         cols("CALCFINBYBASECOURSE")},
        {"CalcSql::finCourseByDay",
         CalcSql::finCourseByDaySql(instrument, QStringLiteral("30")),
         {},
         cols("CALCFINCOURSEBYDAY")},
    };
}

void StatementCatalogue::check(const Statement &s) {
    SCOPED_TRACE(s.name);
    DbQuery q;
    q.setSession(&dm->Conn);
    q.setSql(s.sql);
    // Binds by name as the windows do. A parameter the statement lacks is left to paramByName to
    // handle, like any other call.
    for (auto it = s.params.cbegin(); it != s.params.cend(); ++it)
        q.paramByName(it.key()).setValue(it.value());
    // A DbError ends this statement's check only; the loop in the test goes on with the next
    // statement.
    try {
        if (s.isCall) {
            q.execute();
        } else {
            q.open();
        }
    } catch (const DbError &e) {
        ADD_FAILURE() << e.message().toStdString() << "\n" << dm->Conn.translation(s.sql).sql.toStdString();
        return;
    }
    // Column names are compared without regard to case, since the expected lists are upper case
    // whatever the server reports.
    const QStringList returned = s.isCall ? returnedParams(s, q) : q.fieldNames();
    for (const QString &column : s.columns)
        EXPECT_TRUE(returned.contains(column, Qt::CaseInsensitive))
            << column.toStdString() << " among " << returned.join(u' ').toStdString();
}

// Sends the translated text a second time, directly on the connection, with the values the query
// holds after execute. A null goes as SQL NULL, and any other value as its text in UTF-8. The
// names of the result's columns, as libpq reports them, stand for the parameters the call returns.
// The procedure therefore runs twice for each check.
QStringList StatementCatalogue::returnedParams(const Statement &s, DbQuery &q) {
    const Dialect::Translation t = dm->Conn.translation(s.sql);
    QList<std::optional<QByteArray>> values;
    for (const QString &name : t.paramNames) {
        const DbValue v = q.paramByName(name).boundValue();
        values << (v.isNull() ? std::nullopt : std::optional<QByteArray>(v.toText().toUtf8()));
    }
    const DbResult res = dm->Conn.exec(t.sql, values);
    QStringList names;
    for (int c = 0; c < PQnfields(res.get()); ++c)
        names << QString::fromUtf8(PQfname(res.get(), c));
    return names;
}

// Checks every statement in one test, so a single run lists each failing statement under its own
// trace.
TEST_F(StatementCatalogue, EveryStatementRunsAndReturnsWhatIsRead) {
    for (const Statement &s : statements())
        check(s);
}

} // namespace
