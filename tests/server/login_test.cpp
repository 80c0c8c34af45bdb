/*
 * Tests the server's login and what a session may do without one. A successful login is seen as a
 * d_work row keyed by the session's backend pid with the dealer's user and bank; refusals must
 * leave no such row and must not tell a wrong password from an unknown name. Failed logons are
 * throttled through d_login_guard over a fifteen-minute window, removed dealers, switched-off
 * banks and unlisted client versions are refused, and every trading routine called without a valid
 * login must fail while leaving the trading tables unchanged, as compared by a digest taken before
 * and after.
 */
#include "serverfixture.h"

#include <cctype>
#include <functional>

namespace {

class Login : public ServerTest {
protected:
    // Counts the d_work rows bound to this session's backend pid; a refused login must leave 0.
    int workRowsOf(TradingSession &session) {
        return std::stoi(admin().scalar("SELECT count(*) FROM d_work WHERE wr_pid = $1",
                                        {std::to_string(session.connection().backendPid())}));
    }
};

TEST_F(Login, RightPasswordBindsTheSessionToTheDealer) {
    const Dealer d = dealer(0);
    auto session = connect();
    const LoginResult login = session->login(d.logon, d.password);
    EXPECT_EQ(login.errCode, 0) << login.errMess;
    EXPECT_EQ(login.userCode, d.userCode);
    EXPECT_EQ(login.bankCode, d.bank);
    EXPECT_FALSE(login.name.empty());
    EXPECT_FALSE(login.sost.empty());
    EXPECT_EQ(login.tokenVer, 0);
    // The work row joins user and bank with '/', so dealer 12 of bank 3 gives "12/3".
    EXPECT_EQ(admin().scalar("SELECT wr_userid || '/' || wr_ccl FROM d_work WHERE wr_pid = $1",
                             {std::to_string(session->connection().backendPid())}),
              std::to_string(d.userCode) + "/" + std::to_string(d.bank));
}

// Both refusals happen on one session; equal codes and messages keep a caller from learning
// whether the name exists.
TEST_F(Login, WrongPasswordAndUnknownUserGetTheSameAnswerAndNoSession) {
    const Dealer d = dealer(0);
    auto session = connect();
    const LoginResult wrongPassword = session->login(d.logon, d.password + "x");
    const LoginResult unknownUser = session->login("nobody-" + d.logon, d.password);
    for (const LoginResult &refused : {wrongPassword, unknownUser}) {
        EXPECT_NE(refused.errCode, 0);
        EXPECT_FALSE(refused.errMess.empty());
        EXPECT_EQ(refused.userCode, 0);
        EXPECT_EQ(refused.bankCode, 0);
    }
    EXPECT_EQ(wrongPassword.errCode, unknownUser.errCode);
    EXPECT_EQ(wrongPassword.errMess, unknownUser.errMess);
    EXPECT_EQ(workRowsOf(*session), 0);
}

// A login left in a transaction its client keeps open holds the rows of ended sessions it
// removed; other logins pass them by instead of waiting.
TEST_F(Login, ALoginLeftOpenKeepsNoOtherLoginWaiting) {
    auto ended = connect();
    ASSERT_EQ(ended->login(dealer(0).logon, dealer(0).password).errCode, 0);
    // Rebinds that work row to a pid no test session uses, so it stands for a session that has
    // ended.
    admin().exec("UPDATE d_work SET wr_pid = 999999 WHERE wr_pid = $1",
                 {std::to_string(ended->connection().backendPid())});
    auto open = connect();
    // The login now runs inside a transaction this client leaves open, so its row locks stay held
    // until the ROLLBACK at the end.
    open->connection().exec("BEGIN");
    ASSERT_EQ(open->login(dealer(0).logon, dealer(0).password).errCode, 0);
    auto next = connect();
    // Should the next login wait on those locks, it fails after two seconds instead of hanging the
    // test.
    next->connection().exec("SET lock_timeout = '2s'");
    const LoginResult login = next->login(dealer(1).logon, dealer(1).password);
    EXPECT_EQ(login.errCode, 0) << login.errMess;
    open->connection().exec("ROLLBACK");
}

// The fifth failure locks the name: the right password is then refused and binds nothing, while
// dealer(1) on the same session still logs in, so the lock is per name.
TEST_F(Login, FiveFailuresLockTheNameEvenForTheRightPassword) {
    const Dealer locked = dealer(0);
    const Dealer other = dealer(1);
    auto session = connect();
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_NE(session->login(locked.logon, "wrong").errCode, 0);
    const LoginResult refused = session->login(locked.logon, locked.password);
    EXPECT_NE(refused.errCode, 0);
    EXPECT_EQ(refused.userCode, 0);
    EXPECT_EQ(workRowsOf(*session), 0);
    EXPECT_EQ(session->login(other.logon, other.password).errCode, 0) << "another name is not locked";
}

// Four failures stay under the limit of five.
TEST_F(Login, FourFailuresThenTheRightPasswordIsAccepted) {
    const Dealer d = dealer(0);
    auto session = connect();
    for (int attempt = 0; attempt < 4; ++attempt)
        EXPECT_NE(session->login(d.logon, "wrong").errCode, 0);
    EXPECT_EQ(session->login(d.logon, d.password).errCode, 0);
    // Success starts the count afresh.
    for (int attempt = 0; attempt < 4; ++attempt)
        EXPECT_NE(session->login(d.logon, "wrong").errCode, 0);
    EXPECT_EQ(session->login(d.logon, d.password).errCode, 0);
}

// Failed logons count towards the lock for 15 minutes, and a lock lasts 15 minutes: the
// earlier failures (and the lock) are moved back in time before the later ones are made.
struct Throttle {
    const char *name;
    // Failures made before the guard row is moved back in time.
    int earlierFailures;
    // Minutes subtracted from both the first failure time and the lock's end.
    int minutesAgo;
    // Failures made after the move, counted against whatever is left in the window.
    int laterFailures;
    bool rightPasswordAccepted;
};

void PrintTo(const Throttle &t, std::ostream *os) {
    *os << t.name;
}

class LogonThrottle : public Login, public testing::WithParamInterface<Throttle> {};

TEST_P(LogonThrottle, CountsOnlyTheLastFifteenMinutes) {
    const Dealer d = dealer(0);
    auto session = connect();
    for (int attempt = 0; attempt < GetParam().earlierFailures; ++attempt)
        EXPECT_NE(session->login(d.logon, "wrong").errCode, 0);
    // $2 shifts both columns by the same interval; the logon is matched through lower($1), so the
    // guard row is kept under the lower-case name.
    admin().exec(
        "UPDATE d_login_guard SET lg_first = lg_first - make_interval(mins => $2::int), "
        "lg_locked_until = lg_locked_until - make_interval(mins => $2::int) WHERE lg_logon = lower($1)",
        {d.logon, std::to_string(GetParam().minutesAgo)});
    for (int attempt = 0; attempt < GetParam().laterFailures; ++attempt)
        EXPECT_NE(session->login(d.logon, "wrong").errCode, 0);
    const LoginResult login = session->login(d.logon, d.password);
    EXPECT_EQ(login.errCode == 0, GetParam().rightPasswordAccepted) << login.errMess;
}

// Traced: four failures 14 minutes ago plus one make five inside the window and lock; moved 16
// minutes back they fall out, leaving one or four, under five; a lock made 14 minutes ago still
// has a minute left, one made 16 minutes ago has ended.
INSTANTIATE_TEST_SUITE_P(Login, LogonThrottle,
                         testing::Values(Throttle{"FourJustNowThenOne", 4, 0, 1, false},
                                         Throttle{"FourFourteenMinutesAgoThenOne", 4, 14, 1, false},
                                         Throttle{"FourSixteenMinutesAgoThenOne", 4, 16, 1, true},
                                         Throttle{"FourSixteenMinutesAgoThenFour", 4, 16, 4, true},
                                         Throttle{"LockedFourteenMinutesAgo", 5, 14, 0, false},
                                         Throttle{"LockedSixteenMinutesAgo", 5, 16, 0, true}),
                         [](const testing::TestParamInfo<Throttle> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(Login, RemovedDealerAndSwitchedOffBankCannotLogIn) {
    const Dealer removed = dealer(0);
    const Dealer switchedOff = dealer(1);
    // us_del and ul_del set to 0 mark the dealer removed and the bank switched off; live rows
    // elsewhere here carry 1.
    admin().exec("UPDATE d_users SET us_del = 0 WHERE us_cod = $1", {std::to_string(removed.userCode)});
    admin().exec("UPDATE sp_uclnt SET ul_del = 0 WHERE ul_cod = $1", {std::to_string(switchedOff.bank)});
    auto session = connect();
    EXPECT_NE(session->login(removed.logon, removed.password).errCode, 0);
    EXPECT_NE(session->login(switchedOff.logon, switchedOff.password).errCode, 0);
    EXPECT_EQ(workRowsOf(*session), 0);
}

// The token user is taken from the demo and given a known password by withKnownPassword; its
// serial must appear only after its own login and never for another user's code.
TEST_F(Login, TokenUserIsFlaggedAndSeesOnlyItsOwnSerial) {
    const std::string tokenUser =
        admin().scalar("SELECT min(us_cod) FROM d_users WHERE us_token = 1 AND us_del = 1");
    ASSERT_FALSE(tokenUser.empty()) << "the demo has a dealer with a token";
    const Dealer d = withKnownPassword(std::stoi(tokenUser));
    const std::string serial =
        admin().scalar("SELECT us_token_sn FROM d_users WHERE us_cod = $1", {tokenUser});

    auto session = connect();
    EXPECT_EQ(session->tokenSn(d.userCode), "") << "nobody logged in yet";
    const LoginResult login = session->login(d.logon, d.password);
    ASSERT_EQ(login.errCode, 0) << login.errMess;
    EXPECT_NE(login.tokenVer, 0);
    EXPECT_EQ(session->tokenSn(d.userCode), serial);
    EXPECT_EQ(session->tokenSn(dealer(0).userCode), "") << "another user's serial";
}

// Each case pairs a version string with whether the server must accept it.
class AppVersion : public ServerTest, public testing::WithParamInterface<std::pair<const char *, bool>> {};

TEST_P(AppVersion, OnlyListedVersionsMayWork) {
    auto session = loginAs(dealer(0));
    const auto [version, accepted] = GetParam();
    const CallResult answer = session->appVer(version);
    if (accepted) {
        EXPECT_EQ(answer.res, 0) << answer.resStr;
    } else {
        EXPECT_NE(answer.res, 0);
        EXPECT_FALSE(answer.resStr.empty());
    }
}

// Only "3" is accepted; near misses, a fraction, a negative, text and the empty string are all
// refused.
INSTANTIATE_TEST_SUITE_P(Login, AppVersion,
                         testing::Values(std::pair{"3", true}, std::pair{"2", false}, std::pair{"4", false},
                                         std::pair{"3.5", false}, std::pair{"-3", false},
                                         std::pair{"abc", false}, std::pair{"", false}),
                         [](const testing::TestParamInfo<std::pair<const char *, bool>> &info) {
                             // Test names may hold only letters, digits and underscores, so "3.5"
                             // becomes "Version3_5", "-3" "VersionMinus3" and "" "VersionEmpty".
                             std::string name = "Version";
                             for (const char *c = info.param.first; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? std::string(1, *c)
                                         : *c == '-'                                  ? "Minus"
                                                                                      : "_";
                             return name + (*info.param.first ? "" : "Empty");
                         });

} // namespace

namespace {

// Every trading routine, called by a session that is not (or no longer) logged in.
struct AnonymousCall {
    const char *name;
    // The statement and its values, given an open order of a logged-in dealer.
    std::function<std::pair<std::string, PgParams>(long long order, int instrument, const Dealer &owner)>
        call;
};

// Every row of orders, deals, accounts and d_dzrg is cast to text, sorted and hashed, so any
// insert, update or delete changes the digest whatever order the rows are read in.
std::string stateOfTrading(PgConnection &admin) {
    return admin.scalar(
        "SELECT md5(string_agg(t, '|' ORDER BY t)) FROM (SELECT b::text AS t FROM d_buysale b "
        "UNION ALL SELECT d::text FROM d_deals d UNION ALL SELECT a::text FROM d_accmn a "
        "UNION ALL SELECT z::text FROM d_dzrg z) x");
}

void PrintTo(const AnonymousCall &c, std::ostream *os) {
    *os << c.name;
}

class NotLoggedIn : public ServerTest, public testing::WithParamInterface<AnonymousCall> {
protected:
    // A logged-in dealer first places an open order on a fresh instrument, giving Recall and
    // Protocol a real target; the digest is taken after it, so only the refused call is compared.
    void check(TradingSession &anonymous) {
        const Dealer d = dealer(0);
        auto owner = loginAs(d);
        const int instrument = addInstrument(usdUzs7());
        const CallResult placed = owner->addBs(order(d, instrument, 1, 100, 500));
        ASSERT_GT(placed.res, 0) << placed.resStr;
        const std::string before = stateOfTrading(admin());
        const auto [sql, params] = GetParam().call(placed.res, instrument, d);
        const PgResult row = anonymous.connection().exec(sql, params);
        // The routines return their out parameters as one result row, read by name.
        EXPECT_LT(row.integer(0, "res"), 0);
        EXPECT_FALSE(row.text(0, "resstr").empty());
        EXPECT_EQ(stateOfTrading(admin()), before);
    }
};

TEST_P(NotLoggedIn, SessionThatNeverLoggedInIsRefused) {
    auto anonymous = connect();
    check(*anonymous);
}

TEST_P(NotLoggedIn, SessionThatRemovedItsWorkRowIsRefused) {
    auto leaving = loginAs(dealer(0));
    // The session deletes work rows itself, its own included, before the calls.
    leaving->connection().exec("DELETE FROM d_work");
    check(*leaving);
}

TEST_P(NotLoggedIn, SessionWhoseLoginFailedIsRefused) {
    auto failed = connect();
    EXPECT_NE(failed->login(dealer(0).logon, "wrong").errCode, 0);
    check(*failed);
}

TEST_P(NotLoggedIn, SessionOfASwitchedOffBankIsRefused) {
    const Dealer d = dealer(1);
    auto switchedOff = loginAs(d);
    // The bank is switched off after login, so a work row already in place must not be enough.
    admin().exec("UPDATE sp_uclnt SET ul_del = 0 WHERE ul_cod = $1", {std::to_string(d.bank)});
    check(*switchedOff);
}

TEST_P(NotLoggedIn, SessionOfARemovedDealerIsRefused) {
    const Dealer d = dealer(1);
    auto removed = loginAs(d);
    // Likewise the dealer is removed after its login succeeded.
    admin().exec("UPDATE d_users SET us_del = 0 WHERE us_cod = $1", {std::to_string(d.userCode)});
    check(*removed);
}

INSTANTIATE_TEST_SUITE_P(
    Login, NotLoggedIn,
    testing::Values(
        AnonymousCall{"AddBs",
                      [](long long, int instrument, const Dealer &owner) {
                          OrderArgs o;
                          o.ccl = owner.bank;
                          o.cus = owner.userCode;
                          o.cvi = instrument;
                          o.kol = 100;
                          o.baseK = 1;
                          // Two out-parameter values, for res and resstr, follow the order's own
                          // binds.
                          PgParams p = o.binds();
                          p.emplace_back("0");
                          p.emplace_back("");
                          return std::pair{
                              std::string("CALL derivatives.addbs($1, $2, $3, $4, $5, $6, $7, $8, "
                                          "$9, $10, $11, $12, $13, $14)"),
                              p};
                      }},
        AnonymousCall{"Recall",
                      [](long long order, int, const Dealer &) {
                          return std::pair{std::string("CALL derivatives.pr_recall($1, 0, '')"),
                                           PgParams{std::to_string(order)}};
                      }},
        AnonymousCall{"DoDeal",
                      [](long long, int, const Dealer &) {
                          return std::pair{std::string("CALL dpk_deals.dodeal(0, '')"), PgParams{}};
                      }},
        AnonymousCall{"RefillDzrg",
                      [](long long, int, const Dealer &) {
                          return std::pair{std::string("CALL derivatives.refilldzrg(0, '')"), PgParams{}};
                      }},
        AnonymousCall{"Protocol",
                      [](long long order, int, const Dealer &owner) {
                          // An anonymous session tries to write into the protocol for another
                          // bank's order and dealer.
                          return std::pair{std::string("CALL dpr_insertprot($1, 8, $2, $3, NULL, 0, '', '')"),
                                           PgParams{std::to_string(order), std::to_string(owner.bank),
                                                    std::to_string(owner.userCode)}};
                      }}),
    [](const testing::TestParamInfo<AnonymousCall> &info) { return std::string(info.param.name); });

} // namespace
