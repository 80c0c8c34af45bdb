#include "serverfixture.h"

namespace {

// Official rates as the exchange's operators load them: dated rows of d_kurs. An open
// session prices everything at the rates it fixed when it opened; with no session open the
// latest rate on or before today counts.
class DayRates : public ServerTest {
protected:
    void setOfficialRate(int currency, int daysFromToday, const std::string &rate) {
        admin().exec("INSERT INTO d_kurs (ku_vip, ku_date, ku_kurs) "
                     "VALUES ($1::int, exchange_core.today() + $2::int, $3::numeric) "
                     "ON CONFLICT (ku_vip, ku_date) DO UPDATE SET ku_kurs = EXCLUDED.ku_kurs",
                     {std::to_string(currency), std::to_string(daysFromToday), rate});
    }
    // What the terminal reads, through its own role.
    std::string terminalReads(TradingSession &session, const std::string &expression) {
        return session.connection().scalar("SELECT (" + expression + ")::text FROM dual");
    }
    void closeDay() { ASSERT_GE(admin().exec("CALL derivatives.closetrade(0, '')").integer(0, "res"), 0); }
    void openDay() { ASSERT_GT(admin().exec("CALL derivatives.opentrade(0, '')").integer(0, "res"), 0); }
    std::string eurUsd() {
        return admin().scalar("SELECT min(in_id) FROM d_inst WHERE in_baseactive = 20 AND in_payactive = 2");
    }
};

TEST_F(DayRates, WithoutAnOpenDayTheLatestRateUpToTodayCounts) {
    closeDay();
    admin().exec("DELETE FROM d_kurs WHERE ku_vip IN (2, 20)");
    setOfficialRate(kUsd, -3, "11000");
    setOfficialRate(kUsd, -1, "11500");
    setOfficialRate(kUsd, 1, "99000"); // tomorrow's: not yet
    setOfficialRate(20, -2, "13000");
    auto session = connect();
    EXPECT_EQ(terminalReads(*session, "df_getkurs(2)"), "11500.0000");
    EXPECT_EQ(terminalReads(*session, "df_getkurs(1)"), "1");
    // 13 000 / 11 500 = 1.13043...
    EXPECT_EQ(terminalReads(*session, "df_getcrosskurs(" + eurUsd() + ")"), "1.1304");

    setOfficialRate(kUsd, 0, "12000");
    EXPECT_EQ(terminalReads(*session, "df_getkurs(2)"), "12000.0000") << "today's rate, once loaded";
}

TEST_F(DayRates, AnOpenDayKeepsTheRatesItOpenedWith) {
    closeDay();
    setOfficialRate(kUsd, -1, "11500");
    setOfficialRate(kUsd, 0, "12500");
    openDay();
    auto session = connect();
    const std::string usdUzs = std::to_string(usdUzs7());
    setOfficialRate(kUsd, 0, "13000");
    setOfficialRate(kUsd, 1, "14000");
    EXPECT_EQ(terminalReads(*session, "df_getkurs(2)"), "12500.0000");
    EXPECT_EQ(terminalReads(*session, "df_getcrosskurs(" + usdUzs + ")"), "12500.0000");
    // 12 500 * (1 + 14 * 7 / 36 500) / (1 + 5.25 * 7 / 36 000)
    EXPECT_EQ(terminalReads(*session, "dpk_calc.calcfincourse(" + usdUzs + ")"), "12520.7800");
    EXPECT_EQ(terminalReads(*session, "dpk_calc.calcfincoursebyday(" + usdUzs + ", 30)"), "12588.7598");
    closeDay();
    EXPECT_EQ(terminalReads(*session, "df_getkurs(2)"), "13000.0000") << "closed: today's latest rate";
}

// A buy-first order reserves at the session's rate; between the order and its deal the
// official rates change. The deal must settle at the reserved rate, leaving the buyer,
// who had exactly the reservation available, at zero and never below it.
struct RateChange {
    const char *name;
    const char *sql; // run as superuser between the order and its deal
};

void PrintTo(const RateChange &c, std::ostream *os) {
    *os << c.name;
}

class RateChangeDuringTheDay : public DayRates, public testing::WithParamInterface<RateChange> {};

TEST_P(RateChangeDuringTheDay, ChangesNothingOfTheOpenDaysOrdersAndDeals) {
    fixRate(kUsd, "12500");
    const int instrument = addInstrument(usdUzs7());
    const Dealer seller = dealer(0);
    const Dealer buyer = dealer(1);
    setAvailable(buyer.bank, kUzs, "12501250.00");
    const std::string buyerUzs = actual(buyer.bank, kUzs);
    auto b = loginAs(buyer);
    const CallResult buy = b->addBs(order(buyer, instrument, 0, 1000, 10));
    ASSERT_GT(buy.res, 0) << buy.resStr;
    ASSERT_EQ(available(buyer.bank, kUzs), "0.0000");

    admin().exec(GetParam().sql);
    EXPECT_EQ(terminalReads(*b, "df_getkurs(2)"), "12500.0000");
    EXPECT_EQ(terminalReads(*b, "df_getcrosskurs(" + std::to_string(instrument) + ")"), "12500.0000");

    auto s = loginAs(seller);
    const std::string sellerUzs = available(seller.bank, kUzs);
    const CallResult sell = s->addBs(order(seller, instrument, 1, 1000, 10));
    ASSERT_GT(sell.res, 0) << sell.resStr;
    EXPECT_EQ(available(seller.bank, kUzs), admin().scalar("SELECT ($1::numeric - 1250)::text", {sellerUzs}))
        << "the commission reserved at the session's rate";
    ASSERT_EQ(s->doDeal().res, 1);
    const PgResult deal = admin().exec("SELECT de_costbeg::text AS costbeg, de_sum::text AS sum, "
                                       "de_skomis::text AS skomis, de_bkomis::text AS bkomis "
                                       "FROM d_deals WHERE de_cvi = $1",
                                       {std::to_string(instrument)});
    ASSERT_EQ(deal.rows(), 1);
    EXPECT_EQ(deal.text(0, "costbeg"), "12500.0000");
    EXPECT_EQ(deal.text(0, "sum"), "12500000.0000");
    EXPECT_EQ(deal.text(0, "skomis"), "1250.0000");
    EXPECT_EQ(deal.text(0, "bkomis"), "1250.0000");
    EXPECT_EQ(available(buyer.bank, kUzs), "0.0000");
    EXPECT_EQ(actual(buyer.bank, kUzs), admin().scalar("SELECT ($1::numeric - 12501250)::text", {buyerUzs}));
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM d_accmn WHERE ac_fct < 0 OR ac_fctvir < 0"), "0");
}

INSTANTIATE_TEST_SUITE_P(
    DayRates, RateChangeDuringTheDay,
    testing::Values(
        RateChange{"TodaysRateRaised", "INSERT INTO d_kurs VALUES (2, exchange_core.today(), 13000) "
                                       "ON CONFLICT (ku_vip, ku_date) DO UPDATE SET ku_kurs = 13000"},
        RateChange{"TomorrowsRateLoaded", "INSERT INTO d_kurs VALUES (2, exchange_core.today() + 1, 14000)"},
        // The day stays open past midnight: its date is yesterday, and today's rate is loaded.
        RateChange{"PastMidnight",
                   "WITH d AS (UPDATE tb_days SET da_day = da_day - 1 WHERE da_pr = 1 RETURNING da_day) "
                   "INSERT INTO d_kurs SELECT 2, da_day + 1, 14000 FROM d "
                   "ON CONFLICT (ku_vip, ku_date) DO UPDATE SET ku_kurs = 14000"}),
    [](const testing::TestParamInfo<RateChange> &info) { return std::string(info.param.name); });

// Should a resting order's reservation ever fall short of its fill, matching withdraws that
// order rather than overdraw its account, and goes on. (An administrator's correction of the
// rate re-reserves the book, see CorrectedRate in hostile_market_test.cpp; here the rate is
// changed under the book with that switched off, damage no routine does.)
TEST_F(DayRates, MatchingNeverOverdrawsAnAccount) {
    fixRate(kUsd, "12500");
    const int instrument = addInstrument(usdUzs7());
    const Dealer seller = dealer(0);
    const Dealer buyer = dealer(1);
    setAvailable(buyer.bank, kUzs, "12501250.00");
    auto b = loginAs(buyer);
    const CallResult resting = b->addBs(order(buyer, instrument, 0, 1000, 10));
    ASSERT_GT(resting.res, 0) << resting.resStr;
    admin().exec("ALTER TABLE d_daykurs DISABLE TRIGGER d_daykurs_corrected");
    fixRate(kUsd, "13000");
    admin().exec("ALTER TABLE d_daykurs ENABLE TRIGGER d_daykurs_corrected");
    auto s = loginAs(seller);
    ASSERT_GT(s->addBs(order(seller, instrument, 1, 1000, 10)).res, 0);
    const CallResult matched = s->doDeal();
    EXPECT_GE(matched.res, 0) << matched.resStr;
    EXPECT_EQ(orderField(resting.res, "bu_sp"), "4");
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM d_deals WHERE de_cvi = $1", {std::to_string(instrument)}),
              "0");
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM d_accmn WHERE ac_fct < 0 OR ac_fctvir < 0"), "0");
    // Withdrawn, so that the check after the test finds no crossed book left behind.
    admin().exec("UPDATE d_inst SET in_zapret = 1 WHERE in_id = $1", {std::to_string(instrument)});
}

} // namespace
