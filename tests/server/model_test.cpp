/*
 * Plays long random sequences of order placements and withdrawals against the exchange and, step
 * by step, against a ReferenceBook model, requiring both to produce the same deals. Each step
 * either withdraws one of the acting bank's open orders or submits a new system, addressed or
 * non-competitive order, runs matching, and compares the deals newer than the last seen de_id with
 * what the model returns. At the end the open remainders of both sides are compared and the mix of
 * deal kinds is recorded. Sizes are counted in hundredths and points in ten-thousandths on both
 * sides, so the comparison is exact.
 */
#include "referencebook.h"
#include "serverfixture.h"

#include <cstdio>
#include <cstdlib>
#include <random>

// Found by argument-dependent lookup, so it lives beside ReferenceDeal.
void PrintTo(const ReferenceDeal &d, std::ostream *os) {
    *os << "{sale " << d.sale << ", buy " << d.buy << ", kol " << d.kol << ", swap " << d.swap << "}";
}

namespace {

// A random day of system, addressed and non-competitive orders and withdrawals on fresh
// instruments, played against the exchange and against the plain reference book; both
// must make the same deals.
class ModelCheck : public ServerTest {
protected:
    // Every sequence has this many steps; `play` requires more than a tenth of them to produce
    // deals.
    static constexpr int kSteps = 300;
    static constexpr int kInstruments = 3;
    // Deals made, by type and mark: "1/1:101 1/2:17 2/1:6".
    std::string dealKinds;

    // The same seed always gives the same sequence, because every random choice, including those
    // inside `otherBank`, draws from the one generator seeded here.
    void play(unsigned seed) {
        SCOPED_TRACE("seed " + std::to_string(seed) +
                     " (rerun with SERVER_MODEL_SEED=" + std::to_string(seed) + ")");
        fundAllAccounts();
        std::vector<int> instruments;
        for (int i = 0; i < kInstruments; ++i)
            instruments.push_back(addInstrument(usdUzs7()));
        // Five banks, and a second dealer of the first so one bank trades from two desks.
        std::vector<Dealer> dealers;
        for (int i = 0; i < 5; ++i)
            dealers.push_back(dealer(i));
        // A second dealer of bank 0, so one bank's orders come from two sessions and must still
        // never meet each other.
        dealers.push_back(addDealer(dealers[0].bank));
        std::vector<std::unique_ptr<TradingSession>> sessions;
        for (const Dealer &d : dealers)
            sessions.push_back(loginAs(d));

        std::mt19937 random(seed);
        // Returns a uniform value in 0..n-1; n must be at least 1.
        auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
        ReferenceBook book;
        // Deals already present before the sequence are skipped by starting after the current
        // highest de_id.
        long long lastDeal = std::stoll(admin().scalar("SELECT coalesce(max(de_id), 0) FROM d_deals"));
        size_t dealsMade = 0;

        for (int step = 0; step < kSteps; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const int who = pick(static_cast<int>(dealers.size()));
            TradingSession &session = *sessions[static_cast<size_t>(who)];
            const std::vector<long long> own = book.openOrdersOf(dealers[static_cast<size_t>(who)].bank);
            // About 15% of steps withdraw a random open order when the acting bank has any, and
            // the model drops it too.
            if (!own.empty() && pick(100) < 15) {
                const long long id = own[static_cast<size_t>(pick(static_cast<int>(own.size())))];
                const CallResult r = session.recall(id);
                ASSERT_GE(r.res, 0) << "withdrawal of " << id << ": " << r.resStr;
                book.withdraw(id);
                continue;
            }
            ReferenceOrder o;
            o.owner = dealers[static_cast<size_t>(who)].bank;
            o.instrument = instruments[static_cast<size_t>(pick(kInstruments))];
            o.buySale = pick(2);
            // Sizes run from 5000 to 100000 hundredths, that is 50 to 1000 in steps of 50.
            o.rest = (1 + pick(20)) * 5000;
            o.allOrNone = pick(100) < 15;
            // Roughly 70% system orders, 15% addressed and 15% non-competitive, of which about 30%
            // are also addressed.
            const int kind = pick(100);
            if (kind < 70) {
                // Points run from 75000 to 125000 ten-thousandths, that is 7.5 to 12.5 in steps of
                // 0.5.
                o.swap = 100000 + (pick(11) - 5) * 5000;
            } else if (kind < 85) {
                // Addressed to another bank, all at the same points so that answers happen.
                o.counterparty = otherBank(dealers, o.owner, pick);
                o.swap = 100000;
            } else {
                o.competitive = false;
                if (pick(100) < 30)
                    o.counterparty = otherBank(dealers, o.owner, pick);
            }

            OrderArgs args = order(dealers[static_cast<size_t>(who)], o.instrument, o.buySale, o.rest / 100.0,
                                   o.swap / 10000.0);
            args.part = o.allOrNone ? 2 : 1;
            args.type = o.counterparty ? 2 : 1;
            args.ccl2 = o.counterparty;
            args.mark = o.competitive ? 1 : 2;
            const CallResult placed = session.addBs(args);
            ASSERT_GT(placed.res, 0) << placed.resStr;
            const CallResult matched = session.doDeal();
            ASSERT_GE(matched.res, 0) << matched.resStr;
            // The server's id is given to the model before submission, so the model's deals name
            // the same order ids as the database.
            o.id = placed.res;
            const std::vector<ReferenceDeal> expected = book.submit(o);
            ASSERT_EQ(newDeals(lastDeal), expected);
            dealsMade += expected.size();
        }
        // Orders in status 1, 3 or 5 are the open ones and must hold the same remainders as the
        // model's book.
        EXPECT_EQ(openRemainders(instruments), book.remainders());
        // Groups this run's deals by type and mark into sorted "type/mark:count" entries for the
        // checks in FixedSequence.
        dealKinds = admin().scalar(
            "SELECT string_agg(k, ' ' ORDER BY k) FROM (SELECT de_type || '/' || de_mark || ':' || count(*) "
            "AS k "
            "FROM d_deals WHERE de_cvi = ANY (('{' || $1 || '}')::int[]) GROUP BY de_type, de_mark) x",
            {idList(instruments)});
        EXPECT_GT(dealsMade, static_cast<size_t>(kSteps / 10))
            << "the sequence hardly traded: it proves little";
    }

    template <typename Pick>
    static int otherBank(const std::vector<Dealer> &dealers, int owner, Pick &pick) {
        for (;;) {
            const int bank = dealers[static_cast<size_t>(pick(static_cast<int>(dealers.size())))].bank;
            if (bank != owner)
                return bank;
        }
    }

    std::vector<ReferenceDeal> newDeals(long long &lastDeal) {
        // Rounding kol times 100 and swap times 10000 gives the integer units the reference book
        // uses; each row advances lastDeal so the next call sees only later deals.
        const PgResult rows = admin().exec("SELECT de_id, de_sale, de_buy, round(de_kol * 100) AS kol, "
                                           "round(de_swap * 10000) AS swap FROM d_deals WHERE de_id > $1 "
                                           "ORDER BY de_id",
                                           {std::to_string(lastDeal)});
        std::vector<ReferenceDeal> deals;
        for (int r = 0; r < rows.rows(); ++r) {
            deals.push_back({rows.integer(r, "de_sale"), rows.integer(r, "de_buy"), rows.integer(r, "kol"),
                             rows.integer(r, "swap")});
            lastDeal = rows.integer(r, "de_id");
        }
        return deals;
    }

    // Joins the ids with commas for the '{...}' array literal built in the queries.
    static std::string idList(const std::vector<int> &instruments) {
        std::string ids;
        for (int id : instruments)
            ids += (ids.empty() ? "" : ",") + std::to_string(id);
        return ids;
    }

    // Maps each open order id to its remainder in hundredths.
    std::map<long long, long long> openRemainders(const std::vector<int> &instruments) {
        const std::string ids = idList(instruments);
        const PgResult rows =
            admin().exec("SELECT bu_id, round(bu_osto * 100) AS rest FROM d_buysale "
                         "WHERE bu_sp IN (1, 3, 5) AND bu_cvi = ANY (('{' || $1 || '}')::int[])",
                         {ids});
        std::map<long long, long long> rest;
        for (int r = 0; r < rows.rows(); ++r)
            rest[rows.integer(r, "bu_id")] = rows.integer(r, "rest");
        return rest;
    }
};

TEST_F(ModelCheck, FixedSequence) {
    play(20261212u);
    // The seed is expected to produce both a non-competitive deal and an addressed deal.
    EXPECT_NE(dealKinds.find("1/2:"), std::string::npos) << "no non-competitive deal: " << dealKinds;
    EXPECT_NE(dealKinds.find("2/1:"), std::string::npos) << "no addressed deal: " << dealKinds;
}

class ModelCheckSeeds : public ModelCheck, public testing::WithParamInterface<unsigned> {};

TEST_P(ModelCheckSeeds, Sequence) {
    play(GetParam());
}

INSTANTIATE_TEST_SUITE_P(ModelCheck, ModelCheckSeeds, testing::Values(1u, 77u, 4242u, 987654321u));

// A new sequence on every run, its seed printed so that a failure can be replayed.
TEST_F(ModelCheck, FreshSequence) {
    const char *fixed = std::getenv("SERVER_MODEL_SEED");
    // SERVER_MODEL_SEED replays a given seed; otherwise a fresh one is drawn, printed and recorded
    // as a test property so a failure can be rerun.
    const unsigned seed = fixed ? static_cast<unsigned>(std::stoul(fixed)) : std::random_device{}();
    std::printf("model check seed %u\n", seed);
    RecordProperty("seed", std::to_string(seed));
    play(seed);
}

} // namespace
