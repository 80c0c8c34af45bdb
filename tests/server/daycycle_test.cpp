/*
 * Tests what closing and reopening the trading day leave behind. After a close, no open order
 * remains, no money is held back, and the day's deals are moved from d_deals to d_adeals. Until a
 * new day opens, orders and matching are refused. opentrade starts a session whose number the new
 * orders carry. Deal numbers keep running within a date across sessions.
 */
#include "serverfixture.h"

namespace {

// Closing the day is an operation of the exchange, not of the terminal; what it leaves
// behind is what every terminal sees the next morning.
class DayCycle : public ServerTest {};

TEST_F(DayCycle, ClosingExpiresOpenOrdersReleasesReservationsAndArchivesDeals) {
    const int instrument = addInstrument(usdUzs7());
    auto seller = loginAs(dealer(0));
    auto buyer = loginAs(dealer(1));
    // The buy of 400 matches only part of the sell of 1000, so there is one deal and the sell
    // stays open with a remainder for the close to expire.
    const CallResult sell = seller->addBs(order(dealer(0), instrument, 1, 1000, 10));
    ASSERT_GT(sell.res, 0) << sell.resStr;
    ASSERT_GT(buyer->addBs(order(dealer(1), instrument, 0, 400, 10)).res, 0);
    ASSERT_EQ(buyer->doDeal().res, 1);
    // Both values are read before closing, because the close empties d_deals and the archive check
    // below needs the day's count and session number.
    const std::string dealsToday = admin().scalar("SELECT count(*) FROM d_deals");
    const std::string today = admin().scalar("SELECT derivatives.curtorgnum()");

    const PgResult closed = admin().exec("CALL derivatives.closetrade(0, '')");
    EXPECT_GE(closed.integer(0, "res"), 0) << closed.text(0, "resstr");
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM d_buysale WHERE bu_sp IN (1, 3, 5)"), "0");
    EXPECT_EQ(orderField(sell.res, "bu_sp"), "6");
    // Money is held back only as the difference between ac_fct and ac_fctvir, so no account
    // showing a difference means every reservation was released.
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM d_accmn WHERE ac_fctvir <> ac_fct"), "0");
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM d_deals"), "0");
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM d_adeals WHERE de_torgnum = $1::int", {today}),
              dealsToday);
    // With no session open, placing an order and matching both answer with a negative result.
    EXPECT_LT(seller->addBs(order(dealer(0), instrument, 1, 100, 10)).res, 0) << "no day is open";
    EXPECT_LT(seller->doDeal().res, 0);

    const PgResult opened = admin().exec("CALL derivatives.opentrade(0, '')");
    // opentrade returns the new session number in res, and derivatives.curtorgnum and the bu_ts of
    // new orders must both agree with it.
    const long long session = opened.integer(0, "res");
    EXPECT_GT(session, 0) << opened.text(0, "resstr");
    EXPECT_EQ(admin().scalar("SELECT derivatives.curtorgnum()"), std::to_string(session));
    const CallResult next = seller->addBs(order(dealer(0), instrument, 1, 100, 10));
    ASSERT_GT(next.res, 0) << next.resStr;
    EXPECT_EQ(orderField(next.res, "bu_ts"), std::to_string(session));
}

// Certificates print a deal's number with its date: a second session opened on the same
// date goes on numbering after the first one's deals, which are archived by then.
TEST_F(DayCycle, DealNumbersStayUniqueWithinTheDateAcrossSessions) {
    fundAllAccounts();
    const int instrument = addInstrument(usdUzs7());
    auto seller = loginAs(dealer(0));
    auto buyer = loginAs(dealer(1));
    auto trade = [&] {
        ASSERT_GT(seller->addBs(order(dealer(0), instrument, 1, 100, 10)).res, 0);
        ASSERT_GT(buyer->addBs(order(dealer(1), instrument, 0, 100, 10)).res, 0);
        ASSERT_EQ(buyer->doDeal().res, 1);
    };
    trade();
    trade();
    // The first session made two deals, so this is the highest number on that date before anything
    // is archived.
    const std::string firstSessionLast = admin().scalar("SELECT max(de_pp) FROM d_deals");
    // Each pass archives the deals so far and opens a new session on the same date, which makes
    // one more deal.
    for (int session = 0; session < 2; ++session) {
        ASSERT_GE(admin().exec("CALL derivatives.closetrade(0, '')").integer(0, "res"), 0);
        ASSERT_GT(admin().exec("CALL derivatives.opentrade(0, '')").integer(0, "res"), 0);
        trade();
    }
    // A pair of date and number that occurs twice in the open and archived deals together yields a
    // row, so a unique numbering gives no row at all.
    EXPECT_EQ(
        admin().scalar("SELECT count(*) FROM (SELECT de_dat, de_pp FROM d_deals UNION ALL "
                       "SELECT de_dat, de_pp FROM d_adeals) x GROUP BY de_dat, de_pp HAVING count(*) > 1"),
        "")
        << "a deal number repeats within a date";
    // Only the third session's deal is left in d_deals, two numbers on. For example, if the first
    // session ended at 2, this deal is 4.
    EXPECT_EQ(admin().scalar("SELECT min(de_pp) FROM d_deals"),
              std::to_string(std::stoi(firstSessionLast) + 2))
        << "the third session goes on after the first two";
}

} // namespace
