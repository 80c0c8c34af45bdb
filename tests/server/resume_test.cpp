/*
 * Tests the resume token that lets a dealer's terminal pick up its binding on a new connection.
 * The Resume fixture logs dealer 0 in on `first` and takes a token from that logged-in session
 * before any test runs. The plain tests check the token's form, that a resume moves the binding
 * and returns a fresh token, that only its hash is stored, and when a token is voided.
 * RefusedResume runs one Spoiled case at a time: the case spoils the token or the session, a
 * second connection tries it, and the refusal must leave the working rows unchanged.
 */
#include "serverfixture.h"

#include <functional>
#include <regex>

namespace {

// regex_match needs the whole string to match, so uppercase digits or any extra character fail;
// the static regex is built once and shared by all calls.
bool looksLikeToken(const std::string &token) {
    static const std::regex form("[0-9a-f]{64}");
    return std::regex_match(token, form);
}

// A dealer logged in on one connection, holding a resume token, whose terminal then
// reconnects: the new connection is a new backend that the exchange does not know.
class Resume : public ServerTest {
protected:
    // The token is taken only after the login, because a session that is not logged in gets an
    // empty token.
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        me = dealer(0);
        first = loginAs(me);
        token = first->newResume();
        instrument = addInstrument(usdUzs7());
    }
    void TearDown() override {
        first.reset();
        ServerTest::TearDown();
    }

    // A result of -1 is what the tests read as "this connection holds no dealer's binding".
    CallResult placeOrder(TradingSession &session) {
        return session.addBs(order(me, instrument, 1, 100, 10));
    }
    // Rows are sorted by their text before hashing, so the result is independent of scan order and
    // changes if any column of any working row changes.
    std::string workRows() {
        return admin().scalar("SELECT md5(string_agg(w::text, '|' ORDER BY w::text)) FROM d_work w");
    }

    Dealer me;
    std::unique_ptr<TradingSession> first;
    std::string token;
    int instrument = 0;
};

TEST_F(Resume, NewConnectionTakesOverTheDealersBinding) {
    ASSERT_TRUE(looksLikeToken(token)) << token;
    auto second = connect();
    EXPECT_EQ(placeOrder(*second).res, -1) << "a new connection is not logged in";

    const ResumeResult resumed = second->resume(token);
    ASSERT_EQ(resumed.res, me.userCode) << resumed.resStr;
    EXPECT_TRUE(looksLikeToken(resumed.newToken)) << resumed.newToken;
    EXPECT_NE(resumed.newToken, token);

    const CallResult placed = placeOrder(*second);
    EXPECT_GT(placed.res, 0) << placed.resStr;
    // The order is recorded under the resumed dealer's user code, not under some anonymous
    // session.
    EXPECT_EQ(orderField(placed.res, "bu_cus"), std::to_string(me.userCode));
    EXPECT_EQ(placeOrder(*first).res, -1) << "the binding moved: the old connection lost it";
    // The move leaves exactly one working row for the dealer, not one per connection.
    EXPECT_EQ(
        admin().scalar("SELECT count(*) FROM d_work WHERE wr_userid = $1", {std::to_string(me.userCode)}),
        "1");
}

TEST_F(Resume, OnlyTheTokensHashIsKept) {
    const std::string fresh = first->newResume();
    EXPECT_NE(fresh, token) << "each call gives a new token";
    // The raw token must not appear in any column of any working row.
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM d_work w WHERE strpos(w::text, $1) > 0", {fresh}), "0");
    // The stored value is the hex SHA-256 of the newest token, looked up through the owner's
    // backend pid.
    EXPECT_EQ(admin().scalar("SELECT wr_resume_hash FROM d_work WHERE wr_pid = $1",
                             {std::to_string(first->connection().backendPid())}),
              admin().scalar("SELECT encode(sha256(convert_to($1, 'UTF8')), 'hex')", {fresh}));
    // Asking for a second token voids the first.
    EXPECT_EQ(connect()->resume(token).res, -1) << "the token before the newest one is void";
}

// The terminal's connection dies with the server process; other dealers' logons clear dead
// sessions' rows, but not one that can still be resumed.
TEST_F(Resume, SurvivesTheLossOfTheOldBackend) {
    // Ending the backend and waiting 0.2 s leaves a working row whose process is gone.
    admin().exec("SELECT pg_terminate_backend($1)", {std::to_string(first->connection().backendPid())});
    admin().exec("SELECT pg_sleep(0.2)");
    // This colleague's logon is what clears dead sessions' rows; the resumable one must survive
    // it.
    auto colleague = loginAs(dealer(1));
    auto second = connect();
    const ResumeResult resumed = second->resume(token);
    ASSERT_EQ(resumed.res, me.userCode) << resumed.resStr;
    EXPECT_GT(placeOrder(*second).res, 0);
}

// The dealer logged in afresh, here or elsewhere: the terminal that held the token was left,
// and its token must not take the binding from the live session.
TEST_F(Resume, AFreshLogonOfTheDealerVoidsTheTokensOfItsOtherSessions) {
    auto second = loginAs(me);
    const ResumeResult refused = second->resume(token);
    EXPECT_EQ(refused.res, -1) << refused.resStr;
    EXPECT_EQ(connect()->resume(token).res, -1);
    EXPECT_GT(placeOrder(*second).res, 0) << "the fresh session keeps its binding";
}

TEST_F(Resume, SessionNotLoggedInGetsNoToken) {
    EXPECT_EQ(connect()->newResume(), "");
}

// What a case may use to spoil the token or the session that tries it.
struct ResumeEnv {
    PgConnection &admin;
    TradingSession &owner; // the session the token was issued to
    std::function<std::unique_ptr<TradingSession>()> connect;
    Dealer other; // a dealer of another bank
    Dealer me;    // the token's dealer
};

// Each case spoils the token, or the session trying it, in its own way; the refusal must
// leave every working row as it was and the new connection still not logged in.
struct Spoiled {
    const char *name;
    std::function<std::string(const std::string &token, ResumeEnv &env)> prepare;
    // When true, the resumer logs in as the other bank's dealer first, so the "still not logged
    // in" check is skipped.
    bool resumerLoggedInAsOther = false;
};

void PrintTo(const Spoiled &s, std::ostream *os) {
    *os << s.name;
}

class RefusedResume : public Resume, public testing::WithParamInterface<Spoiled> {};

TEST_P(RefusedResume, ChangesNothing) {
    // `connect` is wrapped so that a case can open extra connections of its own.
    ResumeEnv env{admin(), *first, [this] { return connect(); }, dealer(1), me};
    // The spoiling runs before the resumer connects, and the snapshot is taken after, so only the
    // refused resume itself is measured.
    const std::string tried = GetParam().prepare(token, env);
    auto second = GetParam().resumerLoggedInAsOther ? loginAs(env.other) : connect();
    const std::string before = workRows();
    const ResumeResult refused = second->resume(tried);
    EXPECT_LT(refused.res, 0);
    EXPECT_FALSE(refused.resStr.empty());
    EXPECT_EQ(refused.newToken, "");
    EXPECT_EQ(workRows(), before);
    if (!GetParam().resumerLoggedInAsOther) {
        EXPECT_EQ(placeOrder(*second).res, -1);
    }
}

std::string upper(std::string text) {
    // The cast to unsigned char keeps std::toupper defined for bytes above 127.
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Resume, RefusedResume,
    testing::Values(
        Spoiled{"OneDigitChanged",
                [](const std::string &t, ResumeEnv &) { return (t[0] == '0' ? "1" : "0") + t.substr(1); }},
        Spoiled{"Uppercase", [](const std::string &t, ResumeEnv &) { return upper(t); }},
        Spoiled{"TheStoredHash",
                [](const std::string &t, ResumeEnv &env) {
                    // Presenting the stored hash instead of the token must not work.
                    return env.admin.scalar("SELECT encode(sha256(convert_to($1, 'UTF8')), 'hex')", {t});
                }},
        Spoiled{"Empty", [](const std::string &, ResumeEnv &) { return std::string(); }},
        Spoiled{"SqlText", [](const std::string &, ResumeEnv &) { return std::string("' OR 1=1 --"); }},
        Spoiled{"AlreadyUsed",
                [](const std::string &t, ResumeEnv &env) {
                    // A first resume elsewhere succeeds; the same token is then tried a second
                    // time.
                    EXPECT_GT(env.connect()->resume(t).res, 0);
                    return t;
                }},
        Spoiled{"AfterLogout",
                [](const std::string &t, ResumeEnv &env) {
                    // The owner removes its own working row; the row security lets it delete only
                    // that one.
                    env.owner.connection().exec("DELETE FROM d_work");
                    return t;
                }},
        Spoiled{"AfterTheDayClosed",
                [](const std::string &t, ResumeEnv &env) {
                    // The day is closed and reopened, and each call's result is checked.
                    EXPECT_GE(env.admin.exec("CALL derivatives.closetrade(0, '')").integer(0, "res"), 0);
                    EXPECT_GT(env.admin.exec("CALL derivatives.opentrade(0, '')").integer(0, "res"), 0);
                    return t;
                }},
        Spoiled{"AfterAnotherLogonOnTheOldSession",
                [](const std::string &t, ResumeEnv &env) {
                    // The old session now belongs to the other bank's dealer.
                    EXPECT_EQ(env.owner.login(env.other.logon, env.other.password).errCode, 0);
                    return t;
                }},
        Spoiled{
            "AfterTheLogoutRecord",
            [](const std::string &t, ResumeEnv &env) {
                // The owner's session writes through dpr_insertprot, which must return 0, before
                // the token is tried.
                EXPECT_EQ(
                    env.owner.connection()
                        .exec("CALL dpr_insertprot('-1', '8', NULL::text, NULL::text, NULL::text, 0, '', '')")
                        .integer(0, "res"),
                    0);
                return t;
            }},
        Spoiled{"AfterAFreshLogonOfTheDealerElsewhere",
                [](const std::string &t, ResumeEnv &env) {
                    // A fresh logon of the same dealer on a new connection voids the token, as in
                    // the plain test above.
                    EXPECT_EQ(env.connect()->login(env.me.logon, env.me.password).errCode, 0);
                    return t;
                }},
        Spoiled{"ParticipantSwitchedOff",
                [](const std::string &t, ResumeEnv &env) {
                    // The owner's participant is found through its working row by backend pid.
                    env.admin.exec("UPDATE sp_uclnt SET ul_del = 0 WHERE ul_cod = (SELECT wr_ccl FROM d_work "
                                   "WHERE wr_pid = $1)",
                                   {std::to_string(env.owner.connection().backendPid())});
                    return t;
                }},
        Spoiled{"OwnerSwitchedOff",
                [](const std::string &t, ResumeEnv &env) {
                    env.admin.exec(
                        "UPDATE d_users SET us_del = 0 WHERE us_cod = (SELECT wr_userid FROM d_work "
                        "WHERE wr_pid = $1)",
                        {std::to_string(env.owner.connection().backendPid())});
                    return t;
                }},
        Spoiled{"SessionBoundToAnotherUser", [](const std::string &t, ResumeEnv &) { return t; }, true}),
    [](const testing::TestParamInfo<Spoiled> &info) { return std::string(info.param.name); });

} // namespace
