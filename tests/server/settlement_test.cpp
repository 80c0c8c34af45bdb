/*
 * Checks how deals settle: the deal row's fields, what each bank's trading account gains or loses,
 * the commission paid to bank 1's UZS account, deal numbering, reservations against partial fills,
 * half-tiyin commission rounding and the per-instrument statistics. Each test trades its own new
 * copy of the USD/UZS instrument, so lookups by instrument see only that test's deals. The day's
 * USD rate is fixed at 12 500 unless a test sets another. Expected amounts are computed as SQL
 * numeric by calc, so they compare as the same text the database prints.
 */
#include "serverfixture.h"

#include <cmath>
#include <tuple>
#include <vector>

namespace {

// Bank code of the exchange itself, whose UZS account receives the commissions.
constexpr int kExchange = 1;

// One deal on a fresh USD/UZS instrument between a seller and a buyer, and the money
// that moved because of it. The session's USD rate is fixed at 12 500 UZS: deals are made
// at that cross rate and pay 1.25 UZS of commission per dollar (0.0001 of its UZS value).
class Settlement : public ServerTest {
protected:
    // The rate is fixed before any order is built, because order() reads the instrument's cross
    // rate at the moment it is called.
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        fixRate(kUsd, "12500");
        instrument = addInstrument(usdUzs7());
    }

    // The actual balance (ac_fct) of the bank's trading account, as text.
    std::string money(int bank, int currency) { return actual(bank, currency); }
    // Rounds to four decimals to match the text of the balance columns; for example,
    // calc("$1::numeric - 1000", {"5000.0000"}) gives 4000.0000.
    std::string calc(const std::string &expression, const PgParams &params = {}) {
        return admin().scalar("SELECT (" + expression + ")::numeric(18,4)::text", params);
    }
    // Filters only by instrument, so it is meant for tests that make a single deal on it.
    std::string dealField(const std::string &column) {
        return admin().scalar("SELECT " + column + "::text FROM d_deals WHERE de_cvi = $1",
                              {std::to_string(instrument)});
    }

    // The seller's side is 1 and the buyer's is 0, at the same amount and swap, so the buyer's
    // matching call must make exactly one deal. Both sessions close when they go out of scope at
    // the end.
    void trade(const Dealer &seller, const Dealer &buyer, double kol, double swap) {
        auto s = loginAs(seller);
        auto b = loginAs(buyer);
        ASSERT_GT(s->addBs(order(seller, instrument, 1, kol, swap)).res, 0);
        ASSERT_GT(b->addBs(order(buyer, instrument, 0, kol, swap)).res, 0);
        ASSERT_EQ(b->doDeal().res, 1);
    }

    int instrument = 0;
};

TEST_F(Settlement, FirstLegMovesBothCurrenciesAndCommissionGoesToTheExchange) {
    const Dealer seller = dealer(0);
    const Dealer buyer = dealer(1);
    const std::string sUsd = money(seller.bank, kUsd), sUzs = money(seller.bank, kUzs);
    const std::string bUsd = money(buyer.bank, kUsd), bUzs = money(buyer.bank, kUzs);
    const std::string fee = money(kExchange, kUzs);
    trade(seller, buyer, 1000, 35);

    // 12 500 000 is 1000 dollars x 12 500, and 1 250 is 12 500 000 x 0.0001. de_sum uses the base
    // rate without the swap, while de_kol2 = 1000 x 12 535 includes it.
    const std::string sum = "12500000.0000";
    const std::string comm = "1250.0000";
    EXPECT_EQ(dealField("de_kol"), "1000.0000");
    EXPECT_EQ(dealField("de_costbeg"), "12500.0000");
    EXPECT_EQ(dealField("de_swap"), "35.0000");
    EXPECT_EQ(dealField("de_costend"), "12535.0000");
    EXPECT_EQ(dealField("de_sum"), sum);
    EXPECT_EQ(dealField("de_kol2"), "12535000.0000");
    EXPECT_EQ(dealField("de_sbank"), std::to_string(seller.bank));
    EXPECT_EQ(dealField("de_bbank"), std::to_string(buyer.bank));
    EXPECT_EQ(dealField("de_skomis"), comm);
    EXPECT_EQ(dealField("de_bkomis"), comm);
    EXPECT_EQ(dealField("de_torgnum"), admin().scalar("SELECT derivatives.curtorgnum()"));
    // The deal belongs to the open trading day and starts on it. Its second date is in_count days
    // later, which is 7 for the copied instrument.
    EXPECT_EQ(dealField("(de_dat = (SELECT da_day FROM tb_days WHERE da_pr = 1) AND de_dat1 = de_dat)"),
              "true");
    EXPECT_EQ(dealField("(de_dat2 - de_dat1)"),
              admin().scalar("SELECT in_count FROM d_inst WHERE in_id = $1", {std::to_string(instrument)}));

    // The seller gives 1000 USD and gets the sum less commission, the buyer does the reverse, and
    // the exchange gets both commissions, 2 x 1 250.
    EXPECT_EQ(money(seller.bank, kUsd), calc("$1::numeric - 1000", {sUsd}));
    EXPECT_EQ(money(seller.bank, kUzs), calc("$1::numeric + $2::numeric - $3::numeric", {sUzs, sum, comm}));
    EXPECT_EQ(money(buyer.bank, kUsd), calc("$1::numeric + 1000", {bUsd}));
    EXPECT_EQ(money(buyer.bank, kUzs), calc("$1::numeric - $2::numeric - $3::numeric", {bUzs, sum, comm}));
    EXPECT_EQ(money(kExchange, kUzs), calc("$1::numeric + 2 * $2::numeric", {fee, comm}));
}

// The dealer of bank 25 pays no commission. The buyer still pays 2000 x 12 500 x 0.0001 = 2 500,
// and only that reaches the exchange.
TEST_F(Settlement, CommissionFreeParticipantPaysNoCommission) {
    const Dealer free = dealerOfBank(25);
    const Dealer buyer = dealer(0);
    const std::string fee = money(kExchange, kUzs);
    trade(free, buyer, 2000, 20);
    EXPECT_EQ(dealField("de_skomis"), "0.0000");
    EXPECT_EQ(dealField("de_bkomis"), "2500.0000");
    EXPECT_EQ(money(kExchange, kUzs), calc("$1::numeric + 2500", {fee}));
}

// The two deals on the instrument must be numbered one and two above the largest de_pp before the
// test, that is, one after the other with no gap.
TEST_F(Settlement, DealNumbersFollowEachOtherWithinTheDay) {
    const std::string before = admin().scalar("SELECT coalesce(max(de_pp), 0) FROM d_deals");
    trade(dealer(0), dealer(1), 100, 10);
    trade(dealer(2), dealer(3), 100, 10);
    EXPECT_EQ(admin().scalar("SELECT string_agg((de_pp - $1::int)::text, ',' ORDER BY de_pp) FROM d_deals "
                             "WHERE de_cvi = $2::int",
                             {before, std::to_string(instrument)}),
              "1,2");
}

// Orders are reserved once for their whole amount and paid fill by fill; the fills'
// rounding must never take a participant below what it had available.
TEST_F(Settlement, PartialFillsNeverSpendMoreThanWasReserved) {
    fundAllAccounts();
    const Dealer resting = dealer(0);
    auto restingSession = loginAs(resting);
    // Amounts whose commission and quote sum each round up to the next hundredth, which
    // takes a rate with a fraction.
    fixRate(kUsd, "12850.45");
    const double rate = 12850.45;
    // Commission per dollar: 12 850.45 x 0.0001.
    const double perUnitFee = 1.285045;
    std::vector<double> parts;
    // Steps through amounts 7 cents apart and keeps the first three whose UZS sum and commission,
    // in hundredths, both have a fraction in [0.5, 0.6), so each rounds up. The ASSERT below fails
    // if fewer than three turn up below 1000 dollars.
    for (int cents = 1; parts.size() < 3 && cents < 100000; cents += 7) {
        const double q = cents / 100.0;
        const double sumFrac = std::fmod(q * rate * 100, 1.0);
        const double feeFrac = std::fmod(q * perUnitFee * 100, 1.0);
        if (sumFrac >= 0.5 && sumFrac < 0.6 && feeFrac >= 0.5 && feeFrac < 0.6)
            parts.push_back(q);
    }
    ASSERT_EQ(parts.size(), 3u);
    // The resting order is for the sum of the three parts, so the three opposite orders fill it
    // exactly.
    double total = 0;
    for (double q : parts)
        total += q;
    // The first round has the resting order selling (1) and the second has it buying (0); the
    // counter orders take the other side.
    for (int buySale : {1, 0}) {
        SCOPED_TRACE(buySale ? "sell first rests" : "buy first rests");
        const CallResult r = restingSession->addBs(order(resting, instrument, buySale, total, 10));
        ASSERT_GT(r.res, 0) << r.resStr;
        // Nothing but the reservation is left to spend.
        setAvailable(resting.bank, kUsd, "0");
        setAvailable(resting.bank, kUzs, "0");
        for (size_t i = 0; i < parts.size(); ++i) {
            // Dealers 1 to 3 each fill one part against dealer 0's order.
            const Dealer other = dealer(static_cast<int>(i) + 1);
            auto s = loginAs(other);
            ASSERT_GT(s->addBs(order(other, instrument, 1 - buySale, parts[i], 10)).res, 0);
            ASSERT_GE(s->doDeal().res, 1);
        }
        // After the three fills the order must show bu_sp 2, and neither available balance may go
        // below zero despite the rounding of each fill.
        EXPECT_EQ(orderField(r.res, "bu_sp"), "2");
        EXPECT_GE(std::stod(available(resting.bank, kUsd)), 0.0);
        EXPECT_GE(std::stod(available(resting.bank, kUzs)), 0.0);
        // Funds the accounts again before the second round, which also takes the baseline again.
        fundAllAccounts();
    }
}

// A buy-first order priced below the cross rate reserves at the cross rate, which is what
// its deal pays: with exactly that much available, a full fill leaves the buyer at zero.
TEST_F(Settlement, BuyFirstBelowTheCrossRateSpendsExactlyItsReservation) {
    const Dealer seller = dealer(0);
    const Dealer buyer = dealer(1);
    // 12 501 250.00 is 1000 x 12 500 plus 1 250 commission: the whole reservation at the cross
    // rate.
    setAvailable(buyer.bank, kUzs, "12501250.00");
    const std::string uzsActual = actual(buyer.bank, kUzs);
    auto b = loginAs(buyer);
    OrderArgs buy = order(buyer, instrument, 0, 1000, 10);
    // A base of 12 400, below the cross rate of 12 500, gives a price of 12 410.
    buy.baseK = 12400;
    const CallResult placed = b->addBs(buy);
    ASSERT_GT(placed.res, 0) << placed.resStr;
    EXPECT_EQ(available(buyer.bank, kUzs), "0.0000") << "12 500 000.00 at the cross rate + 1 250.00";

    auto s = loginAs(seller);
    ASSERT_GT(s->addBs(order(seller, instrument, 1, 1000, 10)).res, 0);
    ASSERT_EQ(s->doDeal().res, 1);
    EXPECT_EQ(orderField(placed.res, "bu_sp"), "2");
    EXPECT_EQ(dealField("de_sum"), "12500000.0000");
    EXPECT_EQ(dealField("de_bkomis"), "1250.0000");
    EXPECT_EQ(available(buyer.bank, kUzs), "0.0000");
    // The actual balance drops by exactly the reserved amount.
    EXPECT_EQ(actual(buyer.bank, kUzs), calc("$1::numeric - 12501250", {uzsActual}));
}

// A commission whose third decimal is 5 or more: the order's reserved commission, each side's
// commission in the deal and what the exchange's fee account receives are the exact product
// (amount x rate x 0.0001) rounded half away from zero to the tiyin. Rounding half to even or
// cutting off would give a tiyin less.
struct HalfTiyin {
    // Name of the case, used for the test name and by PrintTo.
    const char *name;
    const char *rate;  // the day's USD rate
    double kol;        // dollars
    const char *exact; // kol x rate x 0.0001, written out
    // Expected commission as the database prints it, with four decimals.
    const char *commission;
};

// Lets gtest print a case by its name.
void PrintTo(const HalfTiyin &c, std::ostream *os) {
    *os << c.name;
}

// Inherits Settlement's SetUp, so each case gets its own instrument and the 12 500 rate before
// fixRate replaces it.
class CommissionRounding : public Settlement, public testing::WithParamInterface<HalfTiyin> {};

TEST_P(CommissionRounding, IsHalfAwayFromZeroToTheTiyin) {
    const HalfTiyin &c = GetParam();
    fundAllAccounts();
    fixRate(kUsd, c.rate);
    // Guards the case table: the written exact product must equal kol x rate x 0.0001 computed in
    // SQL.
    ASSERT_EQ(calc("$1::numeric * $2::numeric * 0.0001", {std::to_string(c.kol), c.rate}),
              calc("$1::numeric", {c.exact}))
        << "the case's own arithmetic";
    const Dealer seller = dealer(0);
    const Dealer buyer = dealer(1);
    const std::string fee = money(kExchange, kUzs);
    auto s = loginAs(seller);
    auto b = loginAs(buyer);
    std::vector<long long> orders;
    // Places a sell and a buy of the same size at swap 10. Each order's stored commission, and the
    // commission left in its reservation, must already be rounded.
    for (auto &[session, d, side] : {std::tuple{s.get(), seller, 1}, std::tuple{b.get(), buyer, 0}}) {
        const CallResult r = session->addBs(order(d, instrument, side, c.kol, 10));
        ASSERT_GT(r.res, 0) << r.resStr;
        orders.push_back(r.res);
        EXPECT_EQ(orderField(r.res, "bu_comiss"), c.commission);
        EXPECT_EQ(admin().scalar("SELECT rs_comm_left::text FROM d_bsreserve WHERE rs_buid = $1",
                                 {std::to_string(r.res)}),
                  c.commission);
    }
    ASSERT_EQ(b->doDeal().res, 1);
    EXPECT_EQ(dealField("de_skomis"), c.commission);
    EXPECT_EQ(dealField("de_bkomis"), c.commission);
    EXPECT_EQ(money(kExchange, kUzs), calc("$1::numeric + 2 * $2::numeric", {fee, c.commission}));
}

// For example, 1000.02 x 12 500 x 0.0001 = 1250.025 rounds up to 1250.03, while 100 x 12 850.45 x
// 0.0001 = 128.5045 stays at 128.50 because its third decimal is 4.
INSTANTIATE_TEST_SUITE_P(
    Settlement, CommissionRounding,
    testing::Values(HalfTiyin{"ExactlyHalfATiyin", "12500", 1000.02, "1250.025", "1250.0300"},
                    HalfTiyin{"HalfATiyinOnASmallAmount", "12500", 0.34, "0.425", "0.4300"},
                    HalfTiyin{"MoreThanHalfATiyin", "12850.45", 3, "3.855135", "3.8600"},
                    HalfTiyin{"LessThanHalfATiyin", "12850.45", 100, "128.5045", "128.5000"}),
    [](const testing::TestParamInfo<HalfTiyin> &info) { return std::string(info.param.name); });

// Makes two deals, at swaps 12 and 10 for 300 and 200 dollars, then places resting buys at swaps 8
// and 9 and sells at 5 and 4. No doDeal follows, so these four orders are not matched.
TEST_F(Settlement, StatisticsDescribeTheDaysDealsAndTheBook) {
    fundAllAccounts();
    trade(dealer(0), dealer(1), 300, 12);
    trade(dealer(2), dealer(3), 200, 10);
    auto s = loginAs(dealer(0));
    ASSERT_GT(s->addBs(order(dealer(0), instrument, 0, 100, 8)).res, 0);
    ASSERT_GT(s->addBs(order(dealer(0), instrument, 0, 100, 9)).res, 0);
    ASSERT_GT(s->addBs(order(dealer(0), instrument, 1, 100, 5)).res, 0);
    ASSERT_GT(s->addBs(order(dealer(0), instrument, 1, 100, 4)).res, 0);
    // Called through a dealer's session, so the statistics are rebuilt with terminal rights; a
    // negative res is a failure.
    const CallResult r = s->refillDzrg();
    EXPECT_GE(r.res, 0) << r.resStr;
    const PgResult row =
        admin().exec("SELECT dz_smax::numeric(18,2)::text AS smax, dz_smin::numeric(18,2)::text AS "
                     "smin, dz_klst::numeric(18,2)::text AS klst, dz_bbst::numeric(18,2)::text AS "
                     "bbst, dz_sbst::numeric(18,2)::text AS sbst, dz_avgkurs::text AS avgkurs "
                     "FROM d_dzrg WHERE dz_cvi = $1",
                     {std::to_string(instrument)});
    ASSERT_EQ(row.rows(), 1);
    EXPECT_EQ(row.text(0, "smax"), "12.00");
    EXPECT_EQ(row.text(0, "smin"), "10.00");
    EXPECT_EQ(row.text(0, "klst"), "200.00");
    EXPECT_EQ(row.text(0, "bbst"), "8.00");
    EXPECT_EQ(row.text(0, "sbst"), "5.00");
    // The test expects smax and smin to be the two deal swaps, klst the second deal's 200 dollars,
    // bbst and sbst the resting swaps 8 and 5, and avgkurs the fixed 12 500.
    EXPECT_EQ(row.text(0, "avgkurs"), "12500.0000");
}

TEST_F(Settlement, StatisticsHaveOneRowPerTradableInstrument) {
    // Marks the default instrument as forbidden before the refill, so a forbidden instrument
    // exists for the checks below.
    admin().exec("UPDATE d_inst SET in_zapret = 1 WHERE in_id = $1", {std::to_string(usdUzs7())});
    const CallResult r = loginAs(dealer(0))->refillDzrg();
    EXPECT_GE(r.res, 0) << r.resStr;
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM d_dzrg"),
              admin().scalar("SELECT count(*) FROM d_inst WHERE in_del = 1 AND in_zapret = 0"));
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM d_dzrg z JOIN d_inst i ON i.in_id = z.dz_cvi "
                             "WHERE i.in_zapret <> 0 OR i.in_del <> 1"),
              "0");
    // 't' is PostgreSQL's text for true: no instrument appears twice.
    EXPECT_EQ(admin().scalar("SELECT count(DISTINCT dz_cvi) = count(*) FROM d_dzrg"), "t");
}

} // namespace
