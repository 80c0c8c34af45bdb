/*
 * Tests how TDM keeps a logged-in dealer's session usable across lost connections. SetUp logs in a
 * new dealer of a participant with accounts and picks an instrument. loseTheSession ends the data
 * module's backend from the exchange side, so the client learns of it only when it next talks to
 * the server. placeSellBuy fills the module's qAddBS and returns its RES. The tests cover deal
 * counts from DoDeal, trading calls refused after a loss, rebinding after Reconnect or OpenConn, a
 * dead backend replaced before the next statement, and a replaced resume token.
 */
#include "db/db_statements.h"
#include "dbtestfixture.h"

#include <functional>
#include <libpq-fe.h>
#include <memory>

namespace {

// A data module whose session a logged-in dealer owns, and the ways that session gets lost.
class DealerSessionTest : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        if (IsSkipped())
            return;
        participant = participantWithAccounts();
        logInAsNewDealer(9601, participant, "dbresume", "resume-1");
        instrument = std::stoi(exchange->scalar(
            "SELECT min(in_id) FROM d_inst WHERE in_del = 1 AND in_zapret = 0 AND in_baseactive = 2"));
    }

    // The backend PID comes from the client's own connection handle, so exactly the data module's
    // backend is ended.
    void loseTheSession() { exchange->terminateBackend(PQbackendPID(dm->Conn.handle())); }

    // A system competitive sell/buy order of the dealer at the given swap points; RES of ADDBS.
    qint64 placeSellBuy(double swap, double amount = 1000) {
        DbQuery &q = dm->qAddBS;
        // Every parameter, codes included, is set through setAsFloat by this one helper.
        const auto set = [&](const char *name, double value) {
            q.paramByName(QString::fromLatin1(name)).setAsFloat(value);
        };
        set("BU_CCL", participant);
        set("BU_CUS", AppUser.us_cod);
        set("BU_CCL2", 0);
        set("BU_CVI", instrument);
        set("BU_BUYSALE", 1);
        set("BU_TYPE", 1);
        set("BU_MARK", 1);
        set("BU_COSTTYPE", 1);
        set("BU_SWAP", swap);
        set("BU_PART", 1);
        set("BU_KOL", amount);
        set("BU_BASEK",
            std::stod(exchange->scalar("SELECT df_getcrosskurs(" + std::to_string(instrument) + ")")));
        // RES and RESSTR are reset before each call so that the RES read back is the one this call
        // wrote, not one left by a previous call.
        q.paramByName(QStringLiteral("RES")).setAsInteger(0);
        q.paramByName(QStringLiteral("RESSTR")).setAsString(QString());
        q.execute();
        return q.paramByName(QStringLiteral("RES")).asInteger();
    }

    // Swap points that cross the best resting buy/sell order of another participant.
    double crossingSwap() {
        // This takes the highest swap among other participants' resting orders with BU_BUYSALE 0
        // on this instrument, so an order of the dealer at that swap meets it.
        return std::stod(exchange->scalar(
            "SELECT max(bu_swap) FROM d_buysale WHERE bu_buysale = 0 AND bu_type = 1 AND bu_mark = 1 "
            "AND bu_sp IN (1, 3) AND bu_cvi = " +
            std::to_string(instrument) + " AND bu_ccl <> " + std::to_string(participant)));
    }

    // The table name is pasted into the SQL text, so only fixed names are passed here.
    std::string count(const std::string &table) { return exchange->scalar("SELECT count(*) FROM " + table); }

    static qint64 res(DbQuery &call) { return call.paramByName(QStringLiteral("RES")).asInteger(); }
    static QString resStr(DbQuery &call) { return call.paramByName(QStringLiteral("RESSTR")).asString(); }

    int participant = 0;
    int instrument = 0;
};

TEST_F(DealerSessionTest, DoDealReportsTheDealsItMade) {
    ASSERT_GT(placeSellBuy(crossingSwap()), 0) << resStr(dm->qAddBS).toStdString();
    const int before = std::stoi(count("d_deals"));

    dm->DoDeal();
    // RES must equal the number of rows DoDeal added to d_deals; the second call, with nothing
    // left to match, returns 0.
    EXPECT_GE(res(dm->qDoDeal), 1) << resStr(dm->qDoDeal).toStdString();
    EXPECT_EQ(std::stoi(count("d_deals")) - before, res(dm->qDoDeal));

    dm->DoDeal();
    EXPECT_EQ(res(dm->qDoDeal), 0) << resStr(dm->qDoDeal).toStdString();
}

TEST_F(DealerSessionTest, ALostConnectionIsNoticedAndTradingCallsAreNotSent) {
    ASSERT_TRUE(dm->IsBound());
    loseTheSession();
    // This failing statement is what reveals the lost backend; afterwards the session reports
    // itself disconnected and unbound.
    EXPECT_FALSE(dm->ExecCommand(QStringLiteral("SELECT 1 FROM DUAL")));
    EXPECT_FALSE(dm->Conn.isConnected());
    EXPECT_FALSE(dm->IsBound());

    const std::string orders = count("d_buysale");
    EXPECT_NO_THROW(placeSellBuy(crossingSwap()));
    EXPECT_NO_THROW(dm->DoDeal());
    EXPECT_NO_THROW(dm->RefillDzrg());
    dm->qReCall.paramByName(QStringLiteral("BUID")).setAsInteger(1);
    EXPECT_NO_THROW(dm->qReCall.execute());
    // Each trading call returns NotBoundRes with an explaining RESSTR instead of throwing, and
    // d_buysale stays unchanged, so none of them reached the server.
    for (DbQuery *call : {&dm->qAddBS, &dm->qDoDeal, &dm->qRefillDzrg, &dm->qReCall}) {
        EXPECT_EQ(res(*call), TDM::NotBoundRes);
        EXPECT_TRUE(resStr(*call).startsWith(QStringLiteral("Соединение с торговой системой")));
    }
    EXPECT_EQ(count("d_buysale"), orders);
}

TEST_F(DealerSessionTest, ReconnectingBindsTheNewSessionToTheDealerAgain) {
    const struct {
        const char *way;
        std::function<bool(TDM &)> reconnect;
    } ways[] = {
        {"Reconnect", [](TDM &m) { return m.Reconnect(); }},
        {"OpenConn", [](TDM &m) { return m.OpenConn(); }},
        {"Reconnect again", [](TDM &m) { return m.Reconnect(); }},
    };
    // The ways run in sequence, each after a fresh loss, so rebinding must work again from
    // whatever state the previous way left.
    for (const auto &w : ways) {
        SCOPED_TRACE(w.way);
        loseTheSession();
        ASSERT_FALSE(dm->ExecCommand(QStringLiteral("SELECT 1 FROM DUAL")));
        ASSERT_TRUE(w.reconnect(*dm));
        EXPECT_TRUE(dm->IsBound());
        // The accounts view shows a bound session its own participant's accounts only.
        EXPECT_NE(dm->AccountID(1), -1);
        EXPECT_GT(placeSellBuy(1, 100), 0) << resStr(dm->qAddBS).toStdString();
    }
}

TEST_F(DealerSessionTest, ABackendEndedSinceTheLastStatementIsReplacedBeforeTheNextIsSent) {
    // connectionNumber grows by one for each new connection, so the counts below show exactly how
    // many reconnects took place.
    const quint64 before = dm->Conn.connectionNumber();
    loseTheSession();
    // Nothing was sent since: the session does not know yet.
    ASSERT_TRUE(dm->Conn.isConnected());

    // Before sending, GetOpenDs finds the backend gone, opens a new connection (before + 1) and
    // binds it to the dealer again.
    std::unique_ptr<DbQuery> order(dm->GetOpenDs(QStringLiteral("SELECT * FROM D_BUYSALE WHERE BU_ID=1")));
    EXPECT_TRUE(TDM::IsActiveAndHasRecord(*order));
    EXPECT_EQ(dm->Conn.connectionNumber(), before + 1);
    EXPECT_TRUE(dm->IsBound());
    // A live session is kept as it is.
    EXPECT_TRUE(dm->OpenConn());
    EXPECT_EQ(dm->Conn.connectionNumber(), before + 1);
    EXPECT_GT(placeSellBuy(1, 100), 0) << resStr(dm->qAddBS).toStdString();

    loseTheSession();
    // After a second loss, OpenConn replaces the connection (before + 2) instead of keeping the
    // dead one.
    EXPECT_TRUE(dm->OpenConn());
    EXPECT_EQ(dm->Conn.connectionNumber(), before + 2);
    EXPECT_TRUE(dm->IsBound());
}

TEST_F(DealerSessionTest, AReplacedResumeTokenIsRefused) {
    // Another token for the same binding makes the one the data module holds a stale one.
    DbQuery other;
    other.setSession(&dm->Conn);
    other.setSql(DbSql::NewResumeSql);
    other.execute();
    ASSERT_FALSE(other.paramByName(QStringLiteral("P_TOKEN")).asString().isEmpty());

    loseTheSession();
    // The stale token is refused: the connection itself comes back, but it stays unbound, so the
    // accounts view gives -1 and trading calls return NotBoundRes.
    EXPECT_FALSE(dm->Reconnect());
    EXPECT_TRUE(dm->Conn.isConnected());
    EXPECT_FALSE(dm->IsBound());
    EXPECT_EQ(dm->AccountID(1), -1);
    EXPECT_NO_THROW(placeSellBuy(1, 100));
    EXPECT_EQ(res(dm->qAddBS), TDM::NotBoundRes);
    // Refused once, the token is not offered again.
    EXPECT_FALSE(dm->Reconnect());
}

TEST_F(DataModuleTest, ReconnectWithoutADealerOnlyConnects) {
    // With no dealer logged in there is nothing to bind, so Reconnect succeeds by connecting
    // alone.
    EXPECT_TRUE(dm->Reconnect());
    EXPECT_TRUE(dm->Conn.isConnected());
    EXPECT_FALSE(dm->IsBound());

    // Port 1 replaces the real port in the connect string, so the next connection attempt fails
    // and Reconnect returns false with the session disconnected.
    dm->Conn.setConnectString(connectString(*exchange).replace(
        QStringLiteral(":%1:").arg(QString::fromStdString(exchange->port())), QStringLiteral(":1:")));
    EXPECT_FALSE(dm->Reconnect());
    EXPECT_FALSE(dm->Conn.isConnected());
}

} // namespace
