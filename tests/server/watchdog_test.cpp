// The cluster's watchdog: a terminal-role session that keeps a transaction open around a
// call of the exchange is ended, so that trading goes on; nothing else is touched.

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

// One look with short limits over this test's database: every kind of session at once.
TEST_F(Watchdog, EndsOnlyTerminalsHoldingTheExchangeInAnOpenTransaction) {
    auto idleAfterMatching = loginAs(dealer(0));
    idleAfterMatching->connection().exec("BEGIN");
    ASSERT_EQ(idleAfterMatching->doDeal().res, 0);

    auto autocommit = loginAs(dealer(1));
    // Idle in a transaction that has only read: it keeps nobody from anything.
    auto idleReader = loginAs(addDealer(dealer(2).bank));
    idleReader->connection().exec("BEGIN");
    idleReader->connection().exec("SELECT count(*) FROM d_inst");

    PgConnection administrator(exchange().adminConnInfo());
    administrator.exec("BEGIN");
    administrator.exec("SELECT pg_advisory_xact_lock(7399, 0)");

    // Still working in its transaction: a long read that holds nothing of the exchange's,
    // and a sleep after a withdrawal, which holds the instrument.
    auto reader = loginAs(dealer(2));
    reader->connection().exec("BEGIN");
    reader->connection().exec("SELECT count(*) FROM d_inst");
    const Dealer withdrawer = dealer(3);
    auto sleeper = loginAs(withdrawer);
    const CallResult stored = sleeper->addBs(order(withdrawer, instrument, 1, 100, 10));
    ASSERT_GT(stored.res, 0) << stored.resStr;
    sleeper->connection().exec("BEGIN");
    ASSERT_GE(sleeper->recall((long long)stored.res).res, 0);
    // Waiting for the open matcher, holding the day shared as every call does.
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
    std::thread sleeping([&] {
        try {
            sleeper->connection().exec("SELECT pg_sleep(4)");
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

    EXPECT_EQ(ended, "2");
    EXPECT_TRUE(gone(idleAfterMatching->connection().backendPid())) << "idle in a transaction after matching";
    EXPECT_TRUE(gone(sleeper->connection().backendPid())) << "busy in a transaction holding an instrument";
    EXPECT_TRUE(readerSlept.load()) << "a long read holds nothing";
    EXPECT_EQ(waitedFor.load(), 0) << "the session waiting for the stalled one went on";
    EXPECT_EQ(reader->connection().scalar("SELECT 1"), "1");
    EXPECT_EQ(autocommit->connection().scalar("SELECT 1"), "1");
    EXPECT_EQ(idleReader->connection().scalar("SELECT 1"), "1") << "an idle transaction that holds nothing";
    EXPECT_EQ(administrator.scalar("SELECT 1"), "1") << "administrators are never ended";
    administrator.exec("ROLLBACK");
    reader->connection().exec("ROLLBACK");
    EXPECT_NE(orderField((long long)stored.res, "bu_sp"), "4") << "the ended withdrawal was rolled back";
}

// The watchdog the cluster runs: a matcher's transaction left open stops every other
// bank's matching only until the watchdog ends it; then the orders it had matched, rolled
// back, are matched again with the new ones.
TEST_F(Watchdog, TradingGoesOnPastAMatcherLeftOpen) {
    const Dealer seller = dealer(0);
    const Dealer buyer = dealer(1);
    cross(seller, buyer, 10);
    auto holder = loginAs(dealer(2));
    holder->connection().exec("BEGIN");
    ASSERT_EQ(holder->doDeal().res, 1);

    // The new orders wait for the accounts the open matcher moved money on, the matching
    // for the matcher's lock: until the watchdog's five seconds are over. A watchdog that
    // never came would leave the call to its lock timeout.
    const auto start = std::chrono::steady_clock::now();
    cross(seller, buyer, 10);
    auto next = loginAs(dealer(3));
    next->connection().exec("SET lock_timeout = '60s'");
    const CallResult matched = next->doDeal();
    const auto waited = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(matched.res, 2) << "the rolled-back pair and the new one: " << matched.resStr;
    EXPECT_EQ(dealsOfTheInstrument(), "2");
    EXPECT_TRUE(gone(holder->connection().backendPid()));
    EXPECT_GE(waited, std::chrono::seconds(5)) << "ended before its five seconds";
}

} // namespace
