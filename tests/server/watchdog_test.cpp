// The cluster's watchdog: a terminal-role session that keeps a transaction open around a
// call of the exchange is ended, so that trading goes on; nothing else is touched.

#include "pgerror.h"
#include "serverfixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class Watchdog : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        fundAllAccounts();
        instrument = addInstrument(usdUzs7());
    }

    // Ending a backend is not immediate.
    bool gone(int pid) {
        return awaitScalar("SELECT count(*) FROM pg_stat_activity WHERE pid = $1", {std::to_string(pid)},
                           "0");
    }

    void cross(const Dealer &seller, const Dealer &buyer, double swap) {
        ASSERT_GT(loginAs(seller)->addBs(order(seller, instrument, 1, 100, swap)).res, 0);
        ASSERT_GT(loginAs(buyer)->addBs(order(buyer, instrument, 0, 100, swap)).res, 0);
    }

    std::string dealsOfTheInstrument() {
        return admin().scalar("SELECT count(*) FROM d_deals WHERE de_cvi = $1", {std::to_string(instrument)});
    }

    int instrument = 0;
};

// One look with short limits over this test's database: every kind of session at once. A
// terminal can no longer keep the exchange's locks in a transaction of its own (its trading
// calls are refused there; the hostile-market tests show it); what it may still keep is what
// it wrote itself, here its protocol record.
TEST_F(Watchdog, EndsOnlyTerminalsHoldingTheExchangeInAnOpenTransaction) {
    const Dealer writer = dealer(0);
    auto idleAfterWriting = loginAs(writer);
    idleAfterWriting->connection().exec("BEGIN");
    ASSERT_EQ(idleAfterWriting->connection()
                  .exec("CALL dpr_insertprot('-1', '8', $1, $2, NULL, 0, '', '')",
                        {std::to_string(writer.bank), std::to_string(writer.userCode)})
                  .integer(0, "res"),
              0);

    auto autocommit = loginAs(dealer(1));
    // Idle in a transaction that has only read: it keeps nobody from anything.
    auto idleReader = loginAs(addDealer(dealer(2).bank));
    idleReader->connection().exec("BEGIN");
    idleReader->connection().exec("SELECT count(*) FROM d_inst");

    PgConnection administrator(exchange().adminConnInfo());
    administrator.exec("BEGIN");
    administrator.exec("SELECT pg_advisory_xact_lock(7399, 0)");

    // Still working in its transaction: a long read that holds nothing of the exchange's,
    // and a sleep after a withdrawal tried in the transaction, which was refused.
    auto reader = loginAs(dealer(2));
    reader->connection().exec("BEGIN");
    reader->connection().exec("SELECT count(*) FROM d_inst");
    const Dealer withdrawer = dealer(3);
    auto sleeper = loginAs(withdrawer);
    const CallResult stored = sleeper->addBs(order(withdrawer, instrument, 1, 100, 10));
    ASSERT_GT(stored.res, 0) << stored.resStr;
    sleeper->connection().exec("BEGIN");
    ASSERT_EQ(sleeper->connection()
                  .exec("CALL derivatives.pr_recall_txn($1, 0, '')", {std::to_string((long long)stored.res)})
                  .integer(0, "res"),
              -15);
    // Matching meanwhile, holding the day shared as every call does.
    auto waiting = loginAs(addDealer(dealer(1).bank));
    std::atomic<double> waitedFor{-1};
    std::thread matching([&] {
        try {
            waitedFor = waiting->doDeal().res;
        } catch (const std::exception &) {
        }
    });
    std::atomic<bool> readerSlept{false};
    std::thread reading([&] {
        reader->connection().exec("SELECT pg_sleep(4)");
        readerSlept = true;
    });
    std::atomic<bool> sleeperSlept{false};
    std::thread sleeping([&] {
        try {
            sleeper->connection().exec("SELECT pg_sleep(4)");
            sleeperSlept = true;
        } catch (const std::exception &) {
        }
    });

    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    PgConnection watchdog(exchange().adminConnInfo("postgres"));
    const std::string ended = watchdog.scalar(
        "SELECT exchange_watch.end_stalled_terminals(interval '1 second', interval '1 second', $1)",
        {exchange().dbName()});
    reading.join();
    sleeping.join();
    matching.join();

    EXPECT_EQ(ended, "1");
    EXPECT_TRUE(gone(idleAfterWriting->connection().backendPid())) << "idle in a transaction after writing";
    EXPECT_TRUE(sleeperSlept.load()) << "a transaction whose trading call was refused holds nothing";
    EXPECT_TRUE(readerSlept.load()) << "a long read holds nothing";
    EXPECT_EQ(waitedFor.load(), 0) << "matching went on";
    EXPECT_EQ(reader->connection().scalar("SELECT 1"), "1");
    EXPECT_EQ(autocommit->connection().scalar("SELECT 1"), "1");
    EXPECT_EQ(idleReader->connection().scalar("SELECT 1"), "1") << "an idle transaction that holds nothing";
    EXPECT_EQ(administrator.scalar("SELECT 1"), "1") << "administrators are never ended";
    administrator.exec("ROLLBACK");
    reader->connection().exec("ROLLBACK");
    sleeper->connection().exec("ROLLBACK");
    EXPECT_EQ(orderField((long long)stored.res, "bu_sp"), "1") << "the refused withdrawal changed nothing";
}

// A terminal that opens a transaction around its matching call once held the matcher until
// the watchdog ended it. The call is now refused in the transaction, so the next bank's
// matching goes on at once and makes the deals of both pairs; the refused session is not
// ended.
TEST_F(Watchdog, TradingGoesOnPastATerminalThatTriesToHoldTheMatcher) {
    const Dealer seller = dealer(0);
    const Dealer buyer = dealer(1);
    cross(seller, buyer, 10);
    auto holder = loginAs(dealer(2));
    holder->connection().exec("BEGIN");
    EXPECT_THROW(holder->doDeal(), PgError);
    holder->connection().exec("ROLLBACK");

    cross(seller, buyer, 10);
    auto next = loginAs(dealer(3));
    next->connection().exec("SET lock_timeout = '1s'");
    const CallResult matched = next->doDeal();

    EXPECT_EQ(matched.res, 2) << "both pairs: " << matched.resStr;
    EXPECT_EQ(dealsOfTheInstrument(), "2");
    EXPECT_EQ(holder->connection().scalar("SELECT 1"), "1") << "refused, not ended";
}

} // namespace
