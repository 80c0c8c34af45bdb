/*
 * Checks withdrawal of dealer orders on one instrument through the server session. Each test
 * places orders with place, withdraws them with recall, and reads the order's bu_sp field and the
 * bank's available balances to see what changed. Orders priced at 999 rest unmatched. Orders at
 * 41.5 are paired across two dealers and matched by doDeal before a withdrawal is tried. Bad order
 * ids go straight to derivatives.pr_recall as text parameters, one test instance per value.
 */
#include "serverfixture.h"

namespace {

class Withdrawal : public DealerSessionTest {
protected:
    int chooseInstrument() override { return addInstrument(usdUzs7()); }

    // The returned result is the new order's id, which recall and status take. A non-positive
    // result fails the test without stopping it, and that value is still returned.
    long long place(TradingSession &s, const Dealer &d, int buySale, double kol, double swap) {
        const CallResult r = s.addBs(order(d, instrument, buySale, kol, swap));
        EXPECT_GT(r.res, 0) << r.resStr;
        return r.res;
    }
    std::string status(long long id) { return orderField(id, "bu_sp"); }
};

TEST_F(Withdrawal, OwnOrderIsWithdrawnAndItsReservationReleased) {
    const std::string usd = available(me.bank, kUsd);
    const std::string uzs = available(me.bank, kUzs);
    // The sale must change the USD balance, so the later equality shows the withdrawal gave the
    // reservation back rather than that nothing was ever reserved.
    const long long id = place(*session, me, 1, 1000, 999); // far from any buyer: it rests
    ASSERT_NE(available(me.bank, kUsd), usd);
    const CallResult r = session->recall(id);
    EXPECT_GE(r.res, 0) << r.resStr;
    EXPECT_EQ(status(id), "4");
    EXPECT_EQ(available(me.bank, kUsd), usd);
    EXPECT_EQ(available(me.bank, kUzs), uzs);
    // A second recall of the same id must be refused once the order is in status 4.
    EXPECT_LT(session->recall(id).res, 0) << "a withdrawn order cannot be withdrawn again";
}

TEST_F(Withdrawal, NonCompetitiveWaitingOrderCanBeWithdrawn) {
    OrderArgs o = order(me, instrument, 0, 300, 0);
    o.mark = 2;
    const CallResult placed = session->addBs(o);
    ASSERT_GT(placed.res, 0) << placed.resStr;
    EXPECT_GE(session->recall(placed.res).res, 0);
    EXPECT_EQ(status(placed.res), "4");
}

TEST_F(Withdrawal, AnotherParticipantsOrderIsRefusedAndKept) {
    const Dealer other = dealer(1);
    auto otherSession = loginAs(other);
    const long long theirs = place(*otherSession, other, 1, 1000, 999);
    // Read after placing, so the final check shows the refused withdrawal left the other bank's
    // reservation exactly as it was.
    const std::string theirUsd = available(other.bank, kUsd);
    const CallResult r = session->recall(theirs);
    EXPECT_LT(r.res, 0);
    EXPECT_FALSE(r.resStr.empty());
    EXPECT_EQ(status(theirs), "1");
    EXPECT_EQ(available(other.bank, kUsd), theirUsd);
}

// Another bank's refused withdrawal, left in a transaction its client keeps open, holds
// neither the order nor its instrument: the owner withdraws at once. The terminal's call
// cannot run in a transaction at all; its work, which the terminal role may call, refuses.
TEST_F(Withdrawal, ARefusedWithdrawalLeftOpenHoldsNothing) {
    const Dealer other = dealer(1);
    auto otherSession = loginAs(other);
    const long long theirs = place(*otherSession, other, 1, 1000, 999);
    // The transaction stays open on this session's connection until the end, so anything the
    // refused call locked would still be held when the owner withdraws.
    session->connection().exec("BEGIN");
    const PgResult refused =
        session->connection().exec("CALL derivatives.pr_recall_txn($1, 0, '')", {std::to_string(theirs)});
    EXPECT_LT(refused.integer(0, "res"), 0);
    // With a lock still held, the owner's withdrawal fails after two seconds instead of hanging
    // the test.
    otherSession->connection().exec("SET lock_timeout = '2s'");
    const CallResult r = otherSession->recall(theirs);
    EXPECT_GE(r.res, 0) << r.resStr;
    EXPECT_EQ(status(theirs), "4");
    // Rolled back only after the owner's withdrawal has succeeded, which is what shows the open
    // transaction held nothing.
    session->connection().exec("ROLLBACK");
}

TEST_F(Withdrawal, ColleagueOfTheSameBankMayWithdraw) {
    const Dealer colleague = addDealer(me.bank);
    auto colleagueSession = loginAs(colleague);
    const long long mine = place(*session, me, 1, 1000, 999);
    EXPECT_GE(colleagueSession->recall(mine).res, 0);
    EXPECT_EQ(status(mine), "4");
}

TEST_F(Withdrawal, FilledOrderCannotBeWithdrawn) {
    const Dealer other = dealer(1);
    auto otherSession = loginAs(other);
    const long long sell = place(*session, me, 1, 700, 41.5);
    const long long buy = place(*otherSession, other, 0, 700, 41.5);
    // Both orders have the same amount and price, so doDeal fills the sale completely and neither
    // side has anything left to withdraw.
    ASSERT_GE(session->doDeal().res, 0);
    ASSERT_EQ(status(sell), "2");
    EXPECT_LT(session->recall(sell).res, 0);
    EXPECT_LT(otherSession->recall(buy).res, 0);
    EXPECT_EQ(status(sell), "2");
}

TEST_F(Withdrawal, PartlyFilledOrderReleasesOnlyWhatRemains) {
    const Dealer other = dealer(1);
    auto otherSession = loginAs(other);
    const std::string usd = available(me.bank, kUsd);
    const long long sell = place(*session, me, 1, 1000, 41.5);
    place(*otherSession, other, 0, 400, 41.5);
    // The 400 buy fills only part of the 1000 sale, leaving 600 that the withdrawal can release.
    ASSERT_GE(session->doDeal().res, 0);
    ASSERT_EQ(status(sell), "3");
    EXPECT_GE(session->recall(sell).res, 0);
    EXPECT_EQ(status(sell), "4");
    // 400 left at the first leg; the other 600 are free again.
    EXPECT_EQ(available(me.bank, kUsd),
              admin().scalar("SELECT ($1::numeric - 400)::numeric(18,4)::text", {usd}));
}

class BadWithdrawal : public Withdrawal, public testing::WithParamInterface<std::optional<std::string>> {};

TEST_P(BadWithdrawal, IsRefused) {
    const PgResult row =
        session->connection().exec("CALL derivatives.pr_recall($1, $2, $3)", {GetParam(), "0", ""});
    EXPECT_LT(row.integer(0, "res"), 0);
    EXPECT_FALSE(row.text(0, "resstr").empty());
}

// Instances are named by index, so the five names must stay in the same order as the five values
// given to INSTANTIATE_TEST_SUITE_P.
std::string badIdName(const testing::TestParamInfo<std::optional<std::string>> &info) {
    static const char *const names[] = {"NoId", "UnknownId", "NegativeId", "Letters", "BeyondInteger"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Withdrawal, BadWithdrawal,
                         testing::Values(std::nullopt, std::optional<std::string>("999999"),
                                         std::optional<std::string>("-1"), std::optional<std::string>("abc"),
                                         std::optional<std::string>("1e40")),
                         badIdName);

} // namespace
