#include "db/dberror.h"
#include "dbtestfixture.h"

#include <libpq-fe.h>

namespace {

// The statements the session keeps prepared on the server, as the server lists them.
class PreparedStatements : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        if (IsSkipped())
            return;
        dm->Conn.connect();
    }

    QString firstValue(const QString &sql, const QList<std::optional<QByteArray>> &params = {}) {
        const DbResult res = dm->Conn.exec(sql, params);
        return PQntuples(res.get()) > 0 ? QString::fromUtf8(PQgetvalue(res.get(), 0, 0)) : QString();
    }

    int preparedOnServer() {
        return firstValue(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_prepared_statements")).toInt();
    }

    int backendPid() { return firstValue(QStringLiteral("SELECT pg_catalog.pg_backend_pid()")).toInt(); }
};

TEST_F(PreparedStatements, ATextIsPreparedOnItsSecondSendAndEachSendBindsItsOwnValues) {
    const QString sql = QStringLiteral("SELECT $1::integer * 2, $2::text");
    const struct {
        const char *number;
        std::optional<QByteArray> text;
        const char *doubled;
        const char *textBack;
        bool prepared;
    } sends[] = {
        {"1", QByteArray("один"), "2", "один", false},
        {"2", std::nullopt, "4", "", true},
        {"3", QByteArray("три"), "6", "три", true},
    };
    for (const auto &send : sends) {
        const DbResult res = dm->Conn.exec(sql, {QByteArray(send.number), send.text});
        EXPECT_STREQ(PQgetvalue(res.get(), 0, 0), send.doubled) << send.number;
        EXPECT_STREQ(PQgetvalue(res.get(), 0, 1), send.textBack) << send.number;
        EXPECT_EQ(PQgetisnull(res.get(), 0, 1) == 1, !send.text) << send.number;
        EXPECT_EQ(!dm->Conn.preparedName(sql).isEmpty(), send.prepared) << send.number;
    }
}

// A dataset reads a prepared statement's rows and a call's out parameters as it did before.
TEST_F(PreparedStatements, DatasetsAndCallsGiveTheSameResultsPrepared) {
    DbQuery q;
    q.setSession(&dm->Conn);
    q.setSql(QStringLiteral("SELECT IN_ID FROM D_INST WHERE IN_ID >= :FIRST ORDER BY IN_ID"));
    QList<int> counts;
    for (int send = 0; send < 3; ++send) {
        q.close();
        q.paramByName(QStringLiteral("FIRST")).setAsInteger(2 + send);
        q.open();
        counts << q.recordCount();
    }
    EXPECT_GT(counts[0], counts[1]);
    EXPECT_GT(counts[1], counts[2]);
    EXPECT_FALSE(dm->Conn.preparedName(dm->Conn.translation(q.sql()).sql).isEmpty());

    const int participant = participantWithAccounts();
    logInAsNewDealer(9701, participant, "dbprep", "prep-1");
    // RES goes out as 0 and comes back as the rows of statistics the exchange wrote.
    for (int send = 0; send < 3; ++send) {
        dm->RefillDzrg();
        EXPECT_GT(dm->qRefillDzrg.paramByName(QStringLiteral("RES")).asInteger(), 0)
            << send << ": " << dm->qRefillDzrg.paramByName(QStringLiteral("RESSTR")).asString().toStdString();
    }
    EXPECT_FALSE(dm->Conn.preparedName(dm->Conn.translation(dm->qRefillDzrg.sql()).sql).isEmpty());
}

// Texts built with values come once each: the server is not left holding a statement apiece.
TEST_F(PreparedStatements, TextsSentOnceAreNotPrepared) {
    for (int id = 0; id < 50; ++id)
        firstValue(QStringLiteral("SELECT COUNT(*) FROM D_INST WHERE IN_ID = %1").arg(id));
    EXPECT_EQ(preparedOnServer(), 0);
}

// A new backend knows none of the old one's statements: after a loss and a reconnect the
// session prepares them again instead of executing names the server never heard of.
TEST_F(PreparedStatements, AReconnectedSessionPreparesAgain) {
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM D_INST WHERE IN_ID > $1");
    for (int send = 0; send < 2; ++send)
        firstValue(sql, {QByteArray("0")});
    const QString before = firstValue(sql, {QByteArray("0")});
    ASSERT_FALSE(dm->Conn.preparedName(sql).isEmpty());

    exchange->terminateBackend(backendPid());
    EXPECT_THROW(firstValue(sql, {QByteArray("0")}), DbError);
    EXPECT_FALSE(dm->Conn.isConnected());

    ASSERT_TRUE(dm->Reconnect());
    EXPECT_TRUE(dm->Conn.preparedName(sql).isEmpty());
    for (int send = 0; send < 3; ++send)
        EXPECT_EQ(firstValue(sql, {QByteArray("0")}), before) << send;
    EXPECT_FALSE(dm->Conn.preparedName(sql).isEmpty());
    // The count's own text is new on this connection.
    EXPECT_EQ(preparedOnServer(), 1);
}

// A statement whose preparation failed in an aborted transaction is prepared after the
// rollback; one prepared before the failure outlives the rollback on the server.
TEST_F(PreparedStatements, ARolledBackTransactionLeavesStatementsUsable) {
    const QString early = QStringLiteral("SELECT 1 + $1::integer");
    const QString late = QStringLiteral("SELECT 2 + $1::integer");
    firstValue(early, {QByteArray("1")});
    firstValue(early, {QByteArray("1")});
    firstValue(late, {QByteArray("1")});
    dm->Conn.exec(QStringLiteral("BEGIN"), {});
    EXPECT_THROW(firstValue(QStringLiteral("SELECT 1 / 0")), DbError);
    EXPECT_THROW(firstValue(late, {QByteArray("1")}), DbError);
    dm->Conn.rollback();
    EXPECT_EQ(firstValue(early, {QByteArray("1")}), QStringLiteral("2"));
    EXPECT_EQ(firstValue(late, {QByteArray("1")}), QStringLiteral("3"));
    EXPECT_FALSE(dm->Conn.preparedName(late).isEmpty());
}

} // namespace
