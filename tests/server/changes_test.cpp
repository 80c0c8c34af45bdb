#include "serverfixture.h"

#include <algorithm>
#include <map>
#include <set>
#include <thread>

namespace {

// Counters as "kind:key" → count.
using Counters = std::map<std::string, long long>;

bool isCounter(const std::string &kind) {
    return kind != "X" && kind != "O" && kind != "C";
}

Counters countersOf(PgConnection &conn) {
    const PgResult rows = conn.exec("SELECT ch_kind, ch_key, ch_count FROM dv_changes");
    Counters counters;
    // The look's horizon ('X') is no counter: it moves with every transaction anywhere; nor are
    // the counts of open orders and deals ('O', 'C').
    for (int r = 0; r < rows.rows(); ++r) {
        if (isCounter(rows.text(r, "ch_kind")))
            counters[rows.text(r, "ch_kind") + ":" + rows.text(r, "ch_key")] = rows.integer(r, "ch_count");
    }
    return counters;
}

// The counters that moved between two reads, and by how much.
Counters moved(const Counters &before, const Counters &after) {
    Counters diff;
    for (const auto &[key, count] : after) {
        const auto it = before.find(key);
        const long long was = it == before.end() ? 0 : it->second;
        if (count != was)
            diff[key] = count - was;
    }
    return diff;
}

// A terminal-role connection that listens on the exchange's channel, as a board does.
class Listener {
public:
    explicit Listener(const std::string &conninfo)
        : m_conn(PQconnectdb(conninfo.c_str())) {
        PQclear(PQexec(m_conn, "LISTEN exchange_changes"));
    }
    ~Listener() { PQfinish(m_conn); }
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    // What arrived until every expected payload did, or five seconds passed: the listening
    // backend passes a notification on after the sender's commit, in its own time.
    std::multiset<std::string> take(const std::set<std::string> &expected = {}) {
        std::multiset<std::string> payloads;
        for (int round = 0; round < 50; ++round) {
            PQconsumeInput(m_conn);
            while (PGnotify *n = PQnotifies(m_conn)) {
                payloads.insert(n->extra);
                PQfreemem(n);
            }
            if (std::all_of(expected.begin(), expected.end(),
                            [&](const auto &p) { return payloads.count(p); }))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return payloads;
    }

private:
    PGconn *m_conn;
};

class Changes : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        fundAllAccounts();
        instrument = addInstrument(usdUzs7());
        seller = dealer(0);
        buyer = dealer(1);
        sellerSession = loginAs(seller);
        buyerSession = loginAs(buyer);
        listener = std::make_unique<Listener>(exchange().terminalConnInfo());
        listener->take({});
    }
    void TearDown() override {
        listener.reset();
        sellerSession.reset();
        buyerSession.reset();
        ServerTest::TearDown();
    }

    std::string key(char kind, int k) const { return std::string(1, kind) + ":" + std::to_string(k); }
    long long place(TradingSession &s, const Dealer &d, int buySale, double swap, double kol = 1000) {
        const CallResult r = s.addBs(order(d, instrument, buySale, kol, swap));
        EXPECT_GT(r.res, 0) << r.resStr;
        return r.res;
    }
    // Runs the step and returns the counters it moved, as the owner sees them.
    template <typename Step>
    Counters movedBy(Step step) {
        const Counters before = countersOf(admin());
        step();
        return moved(before, countersOf(admin()));
    }

    int instrument = 0;
    Dealer seller;
    Dealer buyer;
    std::unique_ptr<TradingSession> sellerSession;
    std::unique_ptr<TradingSession> buyerSession;
    std::unique_ptr<Listener> listener;
};

// Each routine moves the counters of what it changed, each by one however many rows it
// wrote, and nothing else: a board then re-reads exactly the views these stand for.
TEST_F(Changes, EachRoutineMovesTheCountersOfWhatItChangedOnce) {
    EXPECT_GE(buyerSession->refillDzrg().res, 0);
    const long long resting = place(*sellerSession, seller, 1, 900);
    EXPECT_EQ(movedBy([&] { place(*sellerSession, seller, 1, 901); }),
              (Counters{{key('A', seller.bank), 1}, {key('U', instrument), 1}}));
    EXPECT_EQ(movedBy([&] { EXPECT_GE(sellerSession->recall(resting).res, 0); }),
              (Counters{{key('A', seller.bank), 1}, {key('U', instrument), 1}}));
    // Three buy/sell orders crossing the remaining sell/buy one; one call makes the deals.
    for (int i = 0; i < 3; ++i)
        place(*buyerSession, buyer, 0, 1, 300);
    const Counters matched = movedBy([&] { EXPECT_EQ(buyerSession->doDeal().res, 3); });
    EXPECT_EQ(matched, (Counters{{key('A', 1), 1},
                                 {key('A', seller.bank), 1},
                                 {key('A', buyer.bank), 1},
                                 {key('E', seller.bank), 1},
                                 {key('E', buyer.bank), 1},
                                 {key('D', instrument), 1},
                                 {key('U', instrument), 1},
                                 {key('V', instrument), 1}}));
    // The statistics are rebuilt for every instrument; only this one's changed.
    EXPECT_EQ(movedBy([&] { EXPECT_GE(buyerSession->refillDzrg().res, 0); }),
              (Counters{{key('S', instrument), 1}}));
    EXPECT_EQ(movedBy([&] { EXPECT_GE(buyerSession->refillDzrg().res, 0); }), Counters{});
    EXPECT_EQ(movedBy([&] { EXPECT_EQ(buyerSession->doDeal().res, 0); }), Counters{});
}

TEST_F(Changes, DayCycleMovesTheMarketCounter) {
    place(*sellerSession, seller, 1, 900);
    const Counters closed = movedBy([&] { admin().exec("CALL derivatives.closetrade(0, '')"); });
    EXPECT_EQ(closed.at(key('M', 0)), 1);
    EXPECT_EQ(closed.at(key('U', instrument)), 1);
    EXPECT_EQ(movedBy([&] { admin().exec("CALL derivatives.opentrade(0, '')"); }).count(key('M', 0)), 1u);
}

// The counter is written by the changing transaction itself: until that commits, a board
// that reads the counter reads the old value, and the views it reads next lack the change.
TEST_F(Changes, ACounterNeverRunsAheadOfTheCommit) {
    place(*sellerSession, seller, 1, 900);
    const Counters before = countersOf(admin());
    PgConnection writer(exchange().adminConnInfo());
    writer.exec("BEGIN");
    writer.exec("UPDATE d_buysale SET bu_swap = bu_swap + 1 WHERE bu_cvi = $1::int",
                {std::to_string(instrument)});
    place(*sellerSession, seller, 1, 900); // commits beside the open change
    const Counters meanwhile = moved(before, countersOf(admin()));
    EXPECT_EQ(meanwhile.at(key('U', instrument)), 1);
    writer.exec("COMMIT");
    EXPECT_EQ(moved(before, countersOf(admin())).at(key('U', instrument)), 2);
}

// A bank reads the market's counters and its own accounts' and deals' counters; another
// bank's would tell when that bank trades. A session not logged in reads neither.
TEST_F(Changes, ABankReadsOnlyItsOwnAccountsAndDealsCounters) {
    place(*sellerSession, seller, 1, 900);
    place(*buyerSession, buyer, 0, 1);
    EXPECT_EQ(buyerSession->doDeal().res, 1);
    const Counters mine = countersOf(sellerSession->connection());
    for (const char kind : {'A', 'E'}) {
        EXPECT_TRUE(mine.count(key(kind, seller.bank))) << kind;
        EXPECT_FALSE(mine.count(key(kind, buyer.bank))) << kind;
    }
    EXPECT_TRUE(mine.count(key('U', instrument)));
    const auto anonymous = connect();
    for (const auto &[counter, count] : countersOf(anonymous->connection()))
        EXPECT_TRUE(counter.front() != 'A' && counter.front() != 'E') << counter;
}

// A board's look on a notice: the market's counter, its instrument's and its own accounts' and
// deals', the same values the whole table gives, and no other bank's however it asks.
TEST_F(Changes, ABoardsLookCoversItsInstrumentAndItsOwnAccounts) {
    place(*sellerSession, seller, 1, 900);
    place(*buyerSession, buyer, 0, 1);
    EXPECT_EQ(buyerSession->doDeal().res, 1);
    EXPECT_GE(buyerSession->refillDzrg().res, 0);
    admin().exec("CALL derivatives.closetrade(0, '')");
    admin().exec("CALL derivatives.opentrade(0, '')");
    PgConnection &c = sellerSession->connection();
    const PgResult rows =
        c.exec("SELECT ch_kind, ch_key, ch_count FROM board_changes($1::int)", {std::to_string(instrument)});
    Counters look;
    for (int r = 0; r < rows.rows(); ++r) {
        if (isCounter(rows.text(r, "ch_kind")))
            look[rows.text(r, "ch_kind") + ":" + rows.text(r, "ch_key")] = rows.integer(r, "ch_count");
    }
    const Counters all = countersOf(c);
    Counters expected;
    for (const std::string &k :
         {key('M', 0), key('U', instrument), key('V', instrument), key('D', instrument), key('S', instrument),
          key('A', seller.bank), key('E', seller.bank)})
        expected[k] = all.at(k);
    EXPECT_EQ(look, expected);
    EXPECT_EQ(c.scalar("SELECT count(*) FROM board_changes($1::int) WHERE ch_kind IN ('A', 'E')",
                       {std::to_string(buyer.bank)}),
              "2");
}

// Counts by instrument (columns k and n), the instruments counted 0 left out.
Counters countsOf(PgConnection &conn, const std::string &sql, const PgParams &params = {}) {
    const PgResult rows = conn.exec(sql, params);
    Counters counts;
    for (int r = 0; r < rows.rows(); ++r) {
        if (rows.integer(r, "n") != 0)
            counts[rows.text(r, "k")] = rows.integer(r, "n");
    }
    return counts;
}

// A board's look at the counters brings every instrument's count of open orders (the instrument
// list's) and of deals of the day: after every routine that opens, fills, withdraws or moves
// orders and makes deals, and after the day's close (which ends every open order and archives
// the deals) and opening, each is the count the statements over the orders and deals give.
TEST_F(Changes, ABoardsLookCountsOpenOrdersAndDealsAsTheirStatementsDo) {
    const auto expectCounts = [&](const char *step) {
        PgConnection &board = sellerSession->connection();
        const std::string look =
            "SELECT ch_key AS k, ch_count AS n FROM board_changes($1::int) WHERE ch_kind = ";
        const std::string all = "SELECT ch_key AS k, ch_count AS n FROM dv_changes WHERE ch_kind = ";
        const Counters listed = countsOf(board, "SELECT in_id AS k, (SELECT count(bu_id) FROM d_buysale "
                                                "WHERE bu_cvi = in_id AND bu_sp IN (1, 3)) AS n FROM d_inst");
        const Counters dealt =
            countsOf(board, "SELECT de_cvi AS k, count(*) AS n FROM d_deals GROUP BY de_cvi");
        EXPECT_EQ(countsOf(board, look + "'O'", {std::to_string(instrument)}), listed) << step;
        EXPECT_EQ(countsOf(admin(), all + "'O'"), listed) << step;
        EXPECT_EQ(countsOf(board, look + "'C'", {std::to_string(instrument)}), dealt) << step;
        EXPECT_EQ(countsOf(admin(), all + "'C'"), dealt) << step;
    };
    const long long first = place(*sellerSession, seller, 1, 900);
    place(*sellerSession, seller, 1, 901, 5000);
    expectCounts("placed");
    EXPECT_GE(sellerSession->recall(first).res, 0);
    expectCounts("withdrawn");
    for (int i = 0; i < 3; ++i)
        place(*buyerSession, buyer, 0, 1, 1000);
    EXPECT_EQ(buyerSession->doDeal().res, 3);
    expectCounts("filled, one in part");
    const long long moved = place(*buyerSession, buyer, 0, -50);
    admin().exec("UPDATE d_buysale SET bu_type = 2 WHERE bu_id = $1::int", {std::to_string(moved)});
    expectCounts("moved to another book");
    admin().exec("UPDATE d_buysale SET bu_sp = 3 WHERE bu_id = $1::int", {std::to_string(moved)});
    expectCounts("state changed, still open");
    place(*sellerSession, seller, 1, 950);
    admin().exec("CALL derivatives.closetrade(0, '')");
    expectCounts("day closed");
    admin().exec("CALL derivatives.opentrade(0, '')");
    place(*sellerSession, seller, 1, 960);
    expectCounts("next day");
}

// The order and matching routines tell nothing (a notifying commit would wait for every other
// one); the statistics' rebuild that ends an order's save tells, naming the instruments whose
// books or deals moved since the last rebuild, and so does a change of the market. Every
// terminal hears it all: it names no bank and no account.
TEST_F(Changes, OnlyTheRebuildAndTheMarketNotifyAndOnlyInstrumentsAreNamed) {
    EXPECT_GE(buyerSession->refillDzrg().res, 0);
    // Notices come in the order of their commits: once this one is heard, so was the rebuild's.
    admin().exec("NOTIFY exchange_changes, 'drained'");
    listener->take({"drained"});
    const std::string named = "R" + std::to_string(instrument);
    place(*sellerSession, seller, 1, 900);
    place(*buyerSession, buyer, 0, 1);
    EXPECT_EQ(buyerSession->doDeal().res, 1);
    EXPECT_GE(buyerSession->refillDzrg().res, 0);
    EXPECT_EQ(listener->take({named}), (std::multiset<std::string>{named}));
    EXPECT_GE(sellerSession->refillDzrg().res, 0);
    EXPECT_EQ(listener->take({"R"}), (std::multiset<std::string>{"R"})) << "nothing moved since the last";
    admin().exec("CALL derivatives.closetrade(0, '')");
    const std::multiset<std::string> heard = listener->take({"M"});
    EXPECT_TRUE(heard.count("M"));
    for (const std::string &payload : heard)
        EXPECT_TRUE(payload == "M" || payload.find_first_not_of("R0123456789,") == std::string::npos)
            << payload;
}

// A busy market's rebuilds share notices, each of which wakes every listening session: the
// first rebuild after a quiet spell tells at once; those that follow within the spacing are
// told together once it has passed, by the server's teller, in one notice naming what they moved.
TEST_F(Changes, RebuildsWithinTheSpacingShareOneLaterNotice) {
    admin().exec("ALTER DATABASE \"" + exchange().dbName() + "\" SET exchange.notice_spacing = '3s'");
    const auto first = loginAs(seller);
    const auto second = loginAs(buyer);
    EXPECT_GE(first->refillDzrg().res, 0);
    std::multiset<std::string> heard;
    for (int round = 0; round < 50 && heard.empty(); ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        heard = listener->take({});
    }
    ASSERT_EQ(heard.size(), 1u);

    const std::string named = "R" + std::to_string(instrument);
    place(*first, seller, 1, 900);
    EXPECT_GE(first->refillDzrg().res, 0);
    place(*second, buyer, 1, 901);
    EXPECT_GE(second->refillDzrg().res, 0);
    heard = listener->take({named});
    // Notices come in the order of their commits: nothing told before this one is still to come.
    admin().exec("NOTIFY exchange_changes, 'drained'");
    heard.merge(listener->take({"drained"}));
    EXPECT_EQ(heard, (std::multiset<std::string>{named, "drained"}));
}

} // namespace

namespace {

std::set<long long> idsOf(PgConnection &conn, const std::string &sql, const PgParams &params) {
    const PgResult rows = conn.exec(sql, params);
    std::set<long long> ids;
    for (int r = 0; r < rows.rows(); ++r)
        ids.insert(std::stoll(rows.text(r, "book_changes")));
    return ids;
}

} // namespace

// A board that read its books after a look at the counters is brought up to date by the orders
// changed by transactions at or above that look's horizon: a change committed after the look is
// among them, and so is one whose transaction was open at the look and committed later,
// although its id was drawn before. A change by a transaction below the horizon is not (the
// horizon is the oldest transaction running at the look, which other tests' may hold back).
TEST_F(Changes, BookChangesSinceALookMissNoCommittedChange) {
    const long long before = place(*sellerSession, seller, 1, 900);
    const long long held = place(*sellerSession, seller, 1, 901);
    PgConnection writer(exchange().adminConnInfo());
    writer.exec("BEGIN");
    writer.exec("UPDATE d_buysale SET bu_swap = bu_swap + 1 WHERE bu_id = $1::int", {std::to_string(held)});
    PgConnection &reader = buyerSession->connection();
    const std::string horizon = reader.scalar(
        "SELECT ch_count FROM board_changes($1::int) WHERE ch_kind = 'X'", {std::to_string(instrument)});
    const long long after = place(*sellerSession, seller, 1, 902);
    const std::string changes = "SELECT * FROM book_changes($1::int, $2::bigint)";
    const PgParams params{std::to_string(instrument), horizon};
    EXPECT_TRUE(idsOf(reader, changes, params).count(after));
    writer.exec("COMMIT");
    const std::set<long long> since = idsOf(reader, changes, params);
    EXPECT_TRUE(since.count(held)) << "the change open at the look was missed";
    EXPECT_TRUE(since.count(after));
    const bool belowHorizon =
        admin().scalar("SELECT bc_xact::text::bigint < $2::bigint FROM d_book_changes WHERE bc_id = $1::int",
                       {std::to_string(before), horizon}) == "t";
    EXPECT_EQ(since.count(before), belowHorizon ? 0u : 1u);
}
