#include "pgerror.h"
#include "serverfixture.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Many terminals at once: each thread is one terminal with its own connection and its
// own dealer, doing what the terminal does after every order.
class Concurrency : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        fundAllAccounts();
        for (int i = 0; i < 2; ++i)
            instruments.push_back(addInstrument(usdUzs7()));
        for (int i = 0; i < kSessions; ++i)
            dealers.push_back(i < dealerCount() ? dealer(i) : addDealer(dealer(i % dealerCount()).bank));
    }

    void fail(const std::string &what) {
        const std::lock_guard lock(failuresMutex);
        failures.push_back(what);
    }

    static constexpr int kSessions = 10;
    std::vector<int> instruments;
    std::vector<Dealer> dealers;
    std::mutex failuresMutex;
    std::vector<std::string> failures;
};

TEST_F(Concurrency, TerminalsTradingAtOnceLeaveASoundExchange) {
    std::atomic<long long> deals{0};
    std::atomic<int> orders{0};
    const double rate = baseRate(instruments[0]);
    const auto deadline = Clock::now() + std::chrono::seconds(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < kSessions; ++t) {
        threads.emplace_back([&, t] {
            try {
                const Dealer &d = dealers[static_cast<size_t>(t)];
                TradingSession session(exchange().terminalConnInfo());
                if (session.login(d.logon, d.password).errCode != 0)
                    return fail(d.logon + " could not log in");
                std::mt19937 random(static_cast<unsigned>(t) * 7919u + 1u);
                std::vector<long long> mine;
                while (Clock::now() < deadline) {
                    if (!mine.empty() && random() % 6 == 0) {
                        const long long id = mine[random() % mine.size()];
                        const CallResult r = session.recall(id);
                        const std::string status = session.connection().scalar(
                            "SELECT bu_sp FROM d_buysale WHERE bu_id = $1", {std::to_string(id)});
                        if (r.res < 0 && (status == "1" || status == "3"))
                            fail("withdrawal of open order refused: " + r.resStr);
                        continue;
                    }
                    OrderArgs o;
                    o.ccl = d.bank;
                    o.cus = d.userCode;
                    o.cvi = instruments[random() % instruments.size()];
                    o.buySale = static_cast<int>(random() % 2);
                    o.swap = 10 + static_cast<double>(random() % 5) * 0.25 - 0.5;
                    o.kol = 100.0 * static_cast<double>(1 + random() % 10);
                    o.part = random() % 8 == 0 ? 2 : 1;
                    o.baseK = rate;
                    const CallResult placed = session.addBs(o);
                    if (placed.res < 0)
                        return fail("order refused: " + placed.resStr);
                    mine.push_back(placed.res);
                    ++orders;
                    const CallResult matched = session.doDeal();
                    if (matched.res < 0)
                        return fail("matching refused: " + matched.resStr);
                    deals += matched.res;
                }
            } catch (const std::exception &e) {
                fail(e.what());
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
    EXPECT_GT(deals.load(), 0);
    EXPECT_EQ(std::to_string(deals.load()),
              admin().scalar("SELECT count(*) FROM d_deals WHERE de_cvi IN ($1, $2)",
                             {std::to_string(instruments[0]), std::to_string(instruments[1])}))
        << "each deal is reported by exactly one matching call";
    RecordProperty("orders", orders.load());
}

// A crossed book matched by every session at the same moment: each pair is made once.
TEST_F(Concurrency, SimultaneousMatchingFillsEveryOrderOnce) {
    const int instrument = instruments[0];
    std::vector<std::unique_ptr<TradingSession>> sessions;
    for (const Dealer &d : dealers)
        sessions.push_back(loginAs(d));
    const double rate = baseRate(instrument);
    for (int i = 0; i < 40; ++i) {
        // Sellers and buyers of different banks, so every pair may meet.
        const size_t seller = static_cast<size_t>(i % 3);
        const size_t buyer = static_cast<size_t>(3 + i % 3);
        OrderArgs sell = order(dealers[seller], instrument, 1, 100, 10 + i % 3);
        OrderArgs buy = order(dealers[buyer], instrument, 0, 100, 9);
        sell.baseK = buy.baseK = rate;
        ASSERT_GT(sessions[seller]->addBs(sell).res, 0);
        ASSERT_GT(sessions[buyer]->addBs(buy).res, 0);
    }
    std::atomic<int> ready{0};
    std::atomic<long long> made{0};
    std::vector<std::thread> threads;
    for (auto &session : sessions) {
        threads.emplace_back([&, s = session.get()] {
            ++ready;
            while (ready.load() < kSessions)
                std::this_thread::yield();
            try {
                const CallResult r = s->doDeal();
                if (r.res < 0)
                    fail(r.resStr);
                else
                    made += r.res;
            } catch (const std::exception &e) {
                fail(e.what());
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
    EXPECT_EQ(made.load(), 40);
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM d_deals WHERE de_cvi = $1", {std::to_string(instrument)}),
              "40");
}

// A caller that finds another session matching: while that matcher has its last look at
// the books still to take, the caller's orders are left to it and the call returns at once;
// once the matcher is past it (still in its second pass, or committing, when a commit may
// already have let the last-look lock go), the caller waits for it to finish and matches
// itself. An administrator's open transaction stands for the matcher.
TEST_F(Concurrency, MatchingLeftToAnotherMatcherOnlyBeforeItsLastLook) {
    const int instrument = instruments[0];
    auto seller = loginAs(dealers[0]);
    auto buyer = loginAs(dealers[1]);
    const std::string dealsOf = "SELECT count(*) FROM d_deals WHERE de_cvi = " + std::to_string(instrument);
    auto cross = [&] {
        ASSERT_GT(seller->addBs(order(dealers[0], instrument, 1, 100, 10)).res, 0);
        ASSERT_GT(buyer->addBs(order(dealers[1], instrument, 0, 100, 10)).res, 0);
    };
    constexpr const char *kStart =
        "SELECT pg_advisory_xact_lock(7304, 0), nextval('exchange_core.s_matching_started')";
    constexpr const char *kLook = "SELECT setval('exchange_core.s_matching_looked', "
                                  "currval('exchange_core.s_matching_started'))";

    cross();
    PgConnection matcher(exchange().adminConnInfo());
    matcher.exec("BEGIN");
    matcher.exec(kStart);
    EXPECT_EQ(buyer->doDeal().res, 0);
    EXPECT_EQ(admin().scalar(dealsOf), "0") << "left to the matcher";
    // The matcher's last pass, in its own transaction, makes the deal: the work of the call,
    // which an administrator may run inside a transaction.
    matcher.exec("CALL dpk_deals.dodeal_txn(0, '')");
    matcher.exec("COMMIT");
    EXPECT_EQ(admin().scalar(dealsOf), "1");

    struct PastLook {
        const char *name;
        const char *holds;
    };
    const PastLook pastLook[] = {
        {"in its second pass", "SELECT pg_advisory_xact_lock(7305, 0)"},
        {"committing, the last-look lock already gone", "SELECT 1"},
    };
    int deals = 1;
    for (const PastLook &p : pastLook) {
        SCOPED_TRACE(p.name);
        cross();
        matcher.exec("BEGIN");
        matcher.exec(kStart);
        matcher.exec(p.holds);
        matcher.exec(kLook);
        const int pid = buyer->connection().backendPid();
        std::atomic<double> res{-1};
        std::thread call([&] { res = buyer->doDeal().res; });
        bool waited = false;
        for (int i = 0; i < 500 && !waited; ++i) {
            // On a lock, or in the short sleeps it takes while a matcher commits.
            waited = admin().scalar("SELECT wait_event_type IN ('Lock', 'Timeout') FROM pg_stat_activity "
                                    "WHERE pid = $1",
                                    {std::to_string(pid)}) == "t";
            if (!waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        matcher.exec("COMMIT");
        call.join();
        EXPECT_TRUE(waited) << "the caller returned while the matcher could no longer see its order";
        EXPECT_EQ(res.load(), 1);
        EXPECT_EQ(admin().scalar(dealsOf), std::to_string(++deals));
    }
}

// The caller's probe of the last-look lock is a session lock, outlasting the call unless
// released: a call canceled while it holds the probe (its client may cancel at any moment)
// must let it go, or the next matcher's last look waits for an idle terminal that the
// watchdog, which ends only open transactions, never ends. An administrator's transaction
// holds the matcher's lock and the sequence the caller reads under the probe, so that the
// cancel comes just there.
TEST_F(Concurrency, ACanceledMatchingCallKeepsNoLock) {
    auto caller = loginAs(dealers[0]);
    const int pid = caller->connection().backendPid();
    PgConnection matcher(exchange().adminConnInfo());
    matcher.exec("BEGIN");
    matcher.exec("SELECT pg_advisory_xact_lock(7304, 0)");
    matcher.exec("ALTER SEQUENCE exchange_core.s_matching_looked CACHE 1");
    std::string state;
    std::thread call([&] {
        try {
            caller->doDeal();
        } catch (const PgError &e) {
            state = e.sqlState();
        }
    });
    const bool stalled = awaitScalar("SELECT wait_event_type FROM pg_stat_activity WHERE pid = $1",
                                     {std::to_string(pid)}, "Lock");
    admin().exec("SELECT pg_cancel_backend($1)", {std::to_string(pid)});
    call.join();
    matcher.exec("ROLLBACK");
    ASSERT_TRUE(stalled) << "the call never reached the probe";
    EXPECT_EQ(state, "57014") << "canceled";
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM pg_locks WHERE pid = $1 AND locktype = 'advisory'",
                             {std::to_string(pid)}),
              "0");
    EXPECT_EQ(admin().scalar("SELECT pg_try_advisory_xact_lock(7305, 0)"), "t") << "the last look is free";
}

// A terminal that dies in the middle of a call leaves only what had committed.
struct KilledCall {
    const char *name;
    bool matching; // true: DODEAL dies while settling; false: ADDBS dies while reserving
};

void PrintTo(const KilledCall &k, std::ostream *os) {
    *os << k.name;
}

class KilledSession : public Concurrency, public testing::WithParamInterface<KilledCall> {
protected:
    // Waits until the backend is blocked on a lock, so it is terminated mid-call.
    bool waitUntilBlocked(int pid) {
        return awaitScalar("SELECT wait_event_type FROM pg_stat_activity WHERE pid = $1",
                           {std::to_string(pid)}, "Lock");
    }
    std::string state() {
        return admin().scalar(
            "SELECT md5(string_agg(t, '|' ORDER BY t)) FROM (SELECT b::text AS t FROM d_buysale "
            "b UNION ALL SELECT d::text FROM d_deals d UNION ALL SELECT a::text FROM d_accmn a "
            "UNION ALL SELECT r::text FROM d_bsreserve r) x");
    }
};

TEST_P(KilledSession, LeavesNoTrace) {
    const int instrument = instruments[0];
    const Dealer seller = dealers[0];
    const Dealer buyer = dealers[1];
    auto sellerSession = loginAs(seller);
    ASSERT_GT(sellerSession->addBs(order(seller, instrument, 1, 100, 10)).res, 0);
    ASSERT_GT(loginAs(buyer)->addBs(order(buyer, instrument, 0, 100, 10)).res, 0);
    const std::string before = state();

    // Another administrator holds the seller's USD account, where both calls must write.
    PgConnection blocker(exchange().adminConnInfo());
    blocker.exec("BEGIN");
    blocker.exec("SELECT 1 FROM d_accmn WHERE ac_ucl = $1 AND ac_vip = 2 AND ac_type = 7 FOR UPDATE",
                 {std::to_string(seller.bank)});

    auto victim = GetParam().matching ? loginAs(dealers[2]) : std::move(sellerSession);
    const int pid = victim->connection().backendPid();
    const OrderArgs another = order(seller, instrument, 1, 100, 12);
    std::atomic<bool> died{false};
    std::thread call([&] {
        try {
            if (GetParam().matching)
                victim->doDeal();
            else
                victim->addBs(another);
        } catch (const PgError &) {
            died = true;
        }
    });
    const bool blocked = waitUntilBlocked(pid);
    admin().exec("SELECT pg_terminate_backend($1)", {std::to_string(pid)});
    call.join();
    blocker.exec("ROLLBACK");
    ASSERT_TRUE(blocked) << "the call never reached the locked account";
    EXPECT_TRUE(died.load());
    EXPECT_EQ(state(), before);

    // The exchange goes on: the pair is matched once by the next terminal.
    const CallResult next = loginAs(dealers[3])->doDeal();
    EXPECT_EQ(next.res, 1) << next.resStr;
}

INSTANTIATE_TEST_SUITE_P(Concurrency, KilledSession,
                         testing::Values(KilledCall{"WhileMatching", true},
                                         KilledCall{"WhileStoringAnOrder", false}),
                         [](const testing::TestParamInfo<KilledCall> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
