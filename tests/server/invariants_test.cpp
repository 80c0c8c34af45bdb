/*
 * Checks that the invariant check over the exchange's data reports each kind of damage it is meant
 * to catch. One test expects the untouched demo exchange to give no violations at all; the
 * parameterized test applies one damaging statement, collects the violations while it is in force,
 * then rolls it back. Each case names part of the text the check must report, so a case passes
 * only if some reported line contains that fragment.
 */
#include "serverfixture.h"

namespace {

// The check run after every test must notice each kind of damage; otherwise every
// other test would pass for nothing.
struct Damage {
    const char *name;
    // One statement that damages the demo data; it runs inside a transaction the test rolls back.
    const char *sql;
    const char *rule; // part of the text the check reports
};

// Prints the statement rather than the name, so a failing case shows exactly what was changed.
void PrintTo(const Damage &d, std::ostream *os) {
    *os << d.sql;
}

class InvariantCheck : public ServerTest, public testing::WithParamInterface<Damage> {};

// This must hold first: if the demo already broke a rule, NoticesDamage could find that rule's
// text without noticing the damage it made.
TEST_F(InvariantCheck, DemoExchangeIsSound) {
    EXPECT_TRUE(violations().empty()) << testing::PrintToString(violations());
}

TEST_P(InvariantCheck, NoticesDamage) {
    // The damage and the check share one transaction, and ROLLBACK comes before any expectation,
    // so a failing case still leaves the data as it was for the next test and the after-test
    // check.
    admin().exec("BEGIN");
    admin().exec(GetParam().sql);
    const std::vector<std::string> found = violations();
    admin().exec("ROLLBACK");
    // Passes if any reported line contains the fragment, e.g. "money not conserved" in a longer
    // line naming the account.
    bool named = false;
    for (const std::string &v : found)
        named = named || v.find(GetParam().rule) != std::string::npos;
    EXPECT_TRUE(named) << "expected \"" << GetParam().rule << "\" in " << testing::PrintToString(found);
}

// Most cases pick one row by min(id) under a condition; if the demo had no such row the update
// would change nothing and the case would fail, so each condition relies on the demo holding a
// matching row.
INSTANTIATE_TEST_SUITE_P(
    ServerTest, InvariantCheck,
    testing::Values(
        Damage{"MoneyMade",
               "UPDATE d_accmn SET ac_fct = ac_fct + 1, ac_tek = ac_tek + 1, ac_fctvir = ac_fctvir + 1 "
               "WHERE ac_id = (SELECT min(ac_id) FROM d_accmn)",
               "money not conserved"},
        Damage{"FillWithoutDeal",
               "UPDATE d_buysale SET bu_osto = bu_osto - 1 WHERE bu_id = (SELECT min(bu_id) FROM d_buysale "
               "WHERE bu_sp = 1 AND bu_osto > 1)",
               "order fills differ"},
        Damage{
            "OpenOrderWithNothingLeft",
            "UPDATE d_buysale SET bu_sp = 1 WHERE bu_id = (SELECT min(bu_id) FROM d_buysale WHERE bu_sp = 2)",
            "status disagrees"},
        Damage{"NegativeAvailable",
               "UPDATE d_accmn SET ac_fctvir = -1 WHERE ac_id = (SELECT min(ac_id) FROM d_accmn WHERE ac_ucl "
               "<> 1)",
               "negative account"},
        Damage{"ReservationLost",
               "UPDATE d_accmn SET ac_fctvir = ac_fct WHERE ac_id IN (SELECT rs_ac_main FROM d_bsreserve "
               "WHERE rs_main_left > 0)",
               "held-back money differs"},
        Damage{
            "ReservationKeptAfterFill",
            "UPDATE d_bsreserve SET rs_main_left = 1 WHERE rs_buid = (SELECT min(b.bu_id) FROM d_buysale b "
            "JOIN d_bsreserve r ON r.rs_buid = b.bu_id WHERE b.bu_sp = 2)",
            "no longer open"},
        Damage{"CrossedBook",
               "UPDATE d_buysale SET bu_swap = -1000 WHERE bu_id = (SELECT min(bu_id) FROM d_buysale WHERE "
               "bu_sp IN "
               "(1, 3) AND bu_type = 1 AND bu_mark = 1 AND bu_buysale = 0 AND bu_part = 1)",
               "left crossed"},
        Damage{"AddressedPairLeft",
               "UPDATE d_buysale b SET bu_ccl = s.bu_ccl2, bu_ccl2 = s.bu_ccl, bu_cvi = s.bu_cvi, "
               "bu_swap = s.bu_swap, bu_kol = s.bu_kol, bu_osto = s.bu_osto FROM (SELECT * FROM d_buysale "
               "WHERE bu_type = 2 AND bu_buysale = 1 AND bu_sp IN (1, 3) ORDER BY bu_id LIMIT 1) s "
               "WHERE b.bu_id = (SELECT min(bu_id) FROM d_buysale WHERE bu_type = 2 AND bu_buysale = 0 "
               "AND bu_sp IN (1, 3))",
               "addressed orders left unanswered"},
        Damage{"DealAtOtherPoints",
               "UPDATE d_deals SET de_swap = de_swap + 1, de_costend = de_costend + 1 WHERE de_mark = 1",
               "points of the earlier order"},
        Damage{"DealSumWrong", "UPDATE d_deals SET de_sum = de_sum + 1", "deal record inconsistent"}),
    [](const testing::TestParamInfo<Damage> &info) { return std::string(info.param.name); });

} // namespace
