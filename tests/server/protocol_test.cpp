/*
 * Checks dpr_insertprot as called from a dealer's own session. A logout record (kind 8) is stored
 * only under the session's bank and user; other kinds, mismatched names and a null kind are
 * refused. A stored record keeps the exchange's own result whatever the caller passes. The order,
 * recall, version and logout calls also accept numbers bound as numeric rather than text.
 */
#include "serverfixture.h"

namespace {

// The terminal writes its logout record itself; the exchange keeps it only in the
// session's own name.
class Protocol : public ServerTest {
protected:
    CallResult write(TradingSession &s, const std::optional<std::string> &type,
                     const std::optional<std::string> &ccl, const std::optional<std::string> &user) {
        // The out parameters res and resstr come back as one row, read by column name.
        const PgResult row =
            s.connection().exec("CALL dpr_insertprot('-1', $1, $2, $3, NULL, 0, '', '')", {type, ccl, user});
        return {row.integer(0, "res"), row.text(0, "resstr")};
    }
    std::string records(const Dealer &d) {
        // Counts kind-8 records under one bank and user.
        return admin().scalar(
            "SELECT count(*) FROM d_prot WHERE pr_type = 8 AND pr_ccl = $1 AND pr_user = $2",
            {std::to_string(d.bank), std::to_string(d.userCode)});
    }
};

TEST_F(Protocol, LogoutRecordInTheSessionsOwnName) {
    const Dealer me = dealer(0);
    auto session = loginAs(me);
    const CallResult r = write(*session, "8", std::to_string(me.bank), std::to_string(me.userCode));
    EXPECT_GE(r.res, 0) << r.resStr;
    EXPECT_EQ(records(me), "1");
    // The newest kind-8 record carries the session's logon.
    EXPECT_EQ(admin().scalar("SELECT pr_login FROM d_prot WHERE pr_type = 8 ORDER BY pr_id DESC LIMIT 1"),
              me.logon);
}

TEST_F(Protocol, RecordInAnotherNameIsRefused) {
    const Dealer me = dealer(0);
    const Dealer other = dealer(1);
    auto session = loginAs(me);
    // Each of these calls varies one bind of an otherwise valid logout: another bank, another
    // user, a kind that isn't a number, a null kind.
    EXPECT_LT(write(*session, "8", std::to_string(other.bank), std::to_string(me.userCode)).res, 0);
    EXPECT_LT(write(*session, "8", std::to_string(me.bank), std::to_string(other.userCode)).res, 0);
    EXPECT_LT(write(*session, "abc", std::to_string(me.bank), std::to_string(me.userCode)).res, 0);
    EXPECT_LT(write(*session, std::nullopt, std::to_string(me.bank), std::to_string(me.userCode)).res, 0);
    // None of the refused calls stored a record under either name.
    EXPECT_EQ(records(other), "0");
    EXPECT_EQ(records(me), "0");
}

// Records of the exchange's own kinds come only from its routines, and a record keeps the
// exchange's result whatever the caller passed in.
TEST_F(Protocol, OnlyTheLogoutIsWrittenAndWithTheExchangesOwnResult) {
    const Dealer me = dealer(0);
    auto session = loginAs(me);
    const std::string bank = std::to_string(me.bank), user = std::to_string(me.userCode);
    // Counts every record of the user, of any kind, so a refused kind that still stored a row
    // would show.
    const std::string countOfUser = "SELECT count(*) FROM d_prot WHERE pr_user = " + user;
    const std::string before = admin().scalar(countOfUser);
    for (const char *kind : {"3", "5", "7", "99"})
        EXPECT_LT(write(*session, kind, bank, user).res, 0) << "kind " << kind;
    EXPECT_EQ(admin().scalar(countOfUser), before);
    // Passes result −5 and a result text of 100 000 characters.
    session->connection().exec("CALL dpr_insertprot('-1', '8', $1, $2, NULL, -5, repeat('x', 100000), '')",
                               {bank, user});
    // "0/0" means the stored record has result 0 and empty text despite what was passed.
    EXPECT_EQ(admin().scalar("SELECT pr_res || '/' || length(coalesce(pr_resstr, '')) FROM d_prot "
                             "WHERE pr_type = 8 AND pr_user = $1",
                             {user}),
              "0/0");
}

// The terminal may bind its numbers as numbers rather than text; both are served alike.
TEST_F(Protocol, NumericBindsAreServedLikeText) {
    const Dealer me = dealer(0);
    auto session = loginAs(me);
    const int instrument = addInstrument(usdUzs7());
    OrderArgs o = order(me, instrument, 1, 250, 999);
    PgParams p = o.binds();
    // Two values beyond the twelve order binds, making fourteen parameters in all.
    p.emplace_back("0");
    p.emplace_back("");
    // Every bind but the last is cast to numeric, as a terminal binding numbers would send them.
    const PgResult placed = session->connection().exec(
        "CALL derivatives.addbs($1::numeric, $2::numeric, $3::numeric, $4::numeric, $5::numeric, "
        "$6::numeric, "
        "$7::numeric, $8::numeric, $9::numeric, $10::numeric, $11::numeric, $12::numeric, $13::numeric, $14)",
        p);
    const long long id = placed.integer(0, "res");
    ASSERT_GT(id, 0) << placed.text(0, "resstr");
    EXPECT_EQ(orderField(id, "bu_kol::numeric(18,2)"), "250.00");
    const PgResult recalled =
        session->connection().exec("CALL derivatives.pr_recall($1::numeric, 0, '')", {std::to_string(id)});
    EXPECT_GE(recalled.integer(0, "res"), 0) << recalled.text(0, "resstr");
    // The version call must report error code 0.
    const PgResult version = session->connection().exec("CALL pkg_avtor.app_ver(3::numeric, NULL, NULL)");
    EXPECT_EQ(version.integer(0, "p_errcode"), 0);
    // The logout's kind and ids are numeric literals and numeric casts here, not text.
    const PgResult logout = session->connection().exec(
        "CALL dpr_insertprot(-1::numeric, 8::numeric, $1::numeric, $2::numeric, NULL::numeric, 0, '', '')",
        {std::to_string(me.bank), std::to_string(me.userCode)});
    EXPECT_GE(logout.integer(0, "res"), 0) << logout.text(0, "resstr");
}

} // namespace
