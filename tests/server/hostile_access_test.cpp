// A participant attacking the exchange with what every one of its workstations holds: its
// terminal role's password and psql. Each attack is refused or bounded to the attacker, and
// afterwards the other banks' terminals still connect and their crossing orders still make
// their deal.

#include "pgerror.h"
#include "serverfixture.h"

#include <cstdlib>
#include <map>

namespace {

class HostileAccess : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        fundAllAccounts();
        instrument = addInstrument(usdUzs7());
    }

    // The demo's own terminal role of the participant and its documented password.
    static std::string roleOf(const std::string &charCode) { return "DERIVA_" + charCode; }
    std::string roleOf(int bank) {
        return roleOf(
            admin().scalar("SELECT ul_charcode FROM sp_uclnt WHERE ul_cod = $1", {std::to_string(bank)}));
    }
    std::string conninfoAs(const std::string &role, const std::string &host) {
        const std::string password = role == "DERIVA" ? "TRADER" : "TRADER_" + role.substr(7);
        return "host='" + host + "' port=" + exchange().port() + " user='" + role + "' password='" +
               password + "' dbname='" + exchange().dbName() + "' connect_timeout=10";
    }
    std::string conninfoAs(const std::string &role) { return conninfoAs(role, exchange().host()); }

    // The dealer on a new connection of the role; the login's answer is the caller's to check.
    std::unique_ptr<TradingSession> through(const std::string &role) {
        return std::make_unique<TradingSession>(conninfoAs(role));
    }
    std::unique_ptr<TradingSession> loggedInThrough(const std::string &role, const Dealer &d) {
        auto session = through(role);
        const LoginResult login = session->login(d.logon, d.password);
        EXPECT_EQ(login.errCode, 0) << d.logon << " through " << role << ": " << login.errMess;
        return session;
    }

    // Two banks' dealers connect anew, each through its own bank's role, and cross.
    void expectMarketTrades(const Dealer &seller, const Dealer &buyer) {
        auto sells = loggedInThrough(roleOf(seller.bank), seller);
        auto buys = loggedInThrough(roleOf(buyer.bank), buyer);
        const CallResult sold = sells->addBs(order(seller, instrument, 1, 100, 10 + ++m_trades));
        const CallResult bought = buys->addBs(order(buyer, instrument, 0, 100, 10 + m_trades));
        ASSERT_GT(sold.res, 0) << sold.resStr;
        ASSERT_GT(bought.res, 0) << bought.resStr;
        const CallResult matched = buys->doDeal();
        EXPECT_GE(matched.res, 1) << matched.resStr;
        EXPECT_EQ(admin().scalar("SELECT count(*) FROM d_deals WHERE de_sale = $1 AND de_buy = $2",
                                 {std::to_string(sold.res), std::to_string(bought.res)}),
                  "1");
    }

    int instrument = 0;

private:
    int m_trades = 0;
};

// What an attack on a role could change: every terminal role's row (password and limit
// included), their session defaults and memberships.
constexpr const char *kRolesState = "SELECT md5(string_agg(x, '|' ORDER BY x)) FROM ("
                                    " SELECT a::text FROM pg_authid a WHERE pg_has_role(a.oid, "
                                    "'exchange_terminal', 'MEMBER') AND NOT a.rolsuper"
                                    " UNION ALL SELECT s::text FROM pg_db_role_setting s"
                                    " UNION ALL SELECT m::text FROM pg_auth_members m) t (x)";

struct RoleChange {
    const char *name;
    const char *sql; // {role} is the attacker's own role, {other} another bank's, {db} the database
};

void PrintTo(const RoleChange &c, std::ostream *os) {
    *os << c.name;
}

class RoleChanges : public HostileAccess, public testing::WithParamInterface<RoleChange> {};

std::string expanded(std::string text, const std::map<std::string, std::string> &names) {
    for (const auto &[key, value] : names) {
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    }
    return text;
}

// PostgreSQL alone lets a role change its own password and defaults, and give its own
// membership away: each of these went through before the role guard.
TEST_P(RoleChanges, AreRefusedToATerminal) {
    const Dealer attacker = dealer(3);
    const std::string role = roleOf(attacker.bank);
    const std::string before = admin().scalar(kRolesState);
    auto hostile = loggedInThrough(role, attacker);
    const std::string sql = expanded(GetParam().sql, {{"{role}", "\"" + role + "\""},
                                                      {"{other}", "\"" + roleOf(dealer(1).bank) + "\""},
                                                      {"{db}", "\"" + exchange().dbName() + "\""}});
    try {
        hostile->connection().exec(sql);
        ADD_FAILURE() << "accepted: " << sql;
    } catch (const PgError &refused) {
        EXPECT_EQ(refused.sqlState(), "42501") << refused.what();
    }
    EXPECT_EQ(admin().scalar(kRolesState), before);
    // The attacker's own bank still connects with the password it had.
    EXPECT_EQ(through(role)->connection().scalar("SELECT current_setting('search_path')"),
              "oracle, \"DERIVA\", public, pg_catalog");
    expectMarketTrades(dealer(1), dealer(2));
}

INSTANTIATE_TEST_SUITE_P(
    HostileAccess, RoleChanges,
    testing::Values(RoleChange{"OwnPassword", "ALTER ROLE {role} PASSWORD 'taken'"},
                    RoleChange{"OwnPasswordAsUser", "ALTER USER CURRENT_USER PASSWORD 'taken'"},
                    RoleChange{
                        "OwnPasswordFromADoBlock",
                        "DO $$ BEGIN EXECUTE format('ALTER ROLE %I PASSWORD %L', session_user, 'taken'); "
                        "END $$"},
                    RoleChange{"SessionDefault", "ALTER ROLE {role} SET search_path = nowhere"},
                    RoleChange{"SessionDefaultInTheDatabase",
                               "ALTER ROLE {role} IN DATABASE {db} SET default_transaction_read_only = on"},
                    RoleChange{"DefaultsReset", "ALTER ROLE {role} RESET ALL"},
                    RoleChange{"OwnMembershipGivenAway", "GRANT {role} TO {other}"}),
    [](const testing::TestParamInfo<RoleChange> &info) { return std::string(info.param.name); });

// The probe of a flood: one bank opens connections as fast as it can, hundreds of them; it
// gets no more than its role's limit, and another bank's terminals connect and trade.
TEST_F(HostileAccess, ABanksFloodOfConnectionsStopsAtItsOwnLimit) {
    const Dealer flooder = dealer(4);
    const std::string role = roleOf(flooder.bank);
    const int limit =
        std::stoi(admin().scalar("SELECT rolconnlimit FROM pg_roles WHERE rolname = $1", {role}));
    ASSERT_GT(limit, 0);
    std::vector<std::unique_ptr<PgConnection>> flood;
    std::string refusal;
    for (int attempt = 0; attempt < 300; ++attempt) {
        try {
            flood.push_back(std::make_unique<PgConnection>(conninfoAs(role)));
        } catch (const PgError &error) {
            refusal = error.what();
        }
    }
    EXPECT_LE(static_cast<int>(flood.size()), limit);
    EXPECT_GE(static_cast<int>(flood.size()), limit / 2) << "the flood's connections were refused early";
    EXPECT_NE(refusal.find("too many connections for role"), std::string::npos) << refusal;
    expectMarketTrades(dealer(1), dealer(2));
    auto shared = loginAs(dealer(0));
    EXPECT_EQ(shared->connection().scalar("SELECT 1"), "1") << "the shared role still connects";
}

// Together the terminal roles can never take the connections the server keeps for
// administrators and its own jobs, and none goes without a limit.
TEST_F(HostileAccess, TerminalRolesShareTheServersConnections) {
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM pg_roles WHERE rolcanlogin AND NOT rolsuper "
                             "AND pg_has_role(oid, 'exchange_terminal', 'MEMBER') AND rolconnlimit < 1"),
              "0");
    EXPECT_EQ(admin().scalar(
                  "SELECT sum(rolconnlimit) <= current_setting('max_connections')::int "
                  "- current_setting('superuser_reserved_connections')::int FROM pg_roles "
                  "WHERE rolcanlogin AND NOT rolsuper AND pg_has_role(oid, 'exchange_terminal', 'MEMBER')"),
              "t");
    EXPECT_THROW(
        admin().exec("CALL exchange_admin.terminal_login_role('too_many_' || current_database(), 100000)"),
        PgError);
    EXPECT_EQ(
        admin().scalar("SELECT count(*) FROM pg_roles WHERE rolname = 'too_many_' || current_database()"),
        "0");
}

// Every terminal role has the rights of the group and nothing of its own, and the same
// session defaults: a bank's role reads and calls exactly what the shared one does.
TEST_F(HostileAccess, EveryTerminalRoleHasTheSameRightsAndDefaults) {
    const std::string loginRoles = "SELECT oid FROM pg_roles WHERE rolcanlogin AND NOT rolsuper "
                                   "AND pg_has_role(oid, 'exchange_terminal', 'MEMBER')";
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM (SELECT relacl AS acl FROM pg_class UNION ALL "
                             "SELECT proacl FROM pg_proc UNION ALL SELECT nspacl FROM pg_namespace UNION ALL "
                             "SELECT datacl FROM pg_database) o CROSS JOIN LATERAL aclexplode(o.acl) a "
                             "WHERE a.grantee IN (" +
                             loginRoles + ")"),
              "0");
    EXPECT_EQ(admin().scalar("SELECT count(DISTINCT s.setconfig) FROM pg_db_role_setting s "
                             "WHERE s.setdatabase = 0 AND s.setrole IN (" +
                             loginRoles + ")"),
              "1");
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM (" + loginRoles +
                             ") r WHERE NOT EXISTS (SELECT 1 FROM "
                             "pg_db_role_setting s WHERE s.setrole = r.oid)"),
              "0");
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM sp_uclnt c WHERE NOT EXISTS (SELECT 1 FROM "
                             "exchange_core.terminal_role t WHERE t.tr_ccl = c.ul_cod)"),
              "0")
        << "every demo participant has a role of its own";
}

// A participant's role takes only its own dealers: the login refuses another bank's dealer,
// and a resume of another bank's session is refused and leaves the connection unbound.
TEST_F(HostileAccess, AParticipantsRoleServesOnlyItsOwnDealers) {
    const Dealer own = dealer(0);
    const Dealer stranger = dealer(1);
    const std::string role = roleOf(own.bank);

    auto wrongRole = through(role);
    const LoginResult refused = wrongRole->login(stranger.logon, stranger.password);
    EXPECT_NE(refused.errCode, 0);
    EXPECT_EQ(refused.userCode, 0);
    EXPECT_FALSE(refused.errMess.empty());
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM d_work WHERE wr_pid = $1",
                             {std::to_string(wrongRole->connection().backendPid())}),
              "0");

    const std::string token = loggedInThrough(roleOf(stranger.bank), stranger)->newResume();
    ASSERT_FALSE(token.empty());
    const ResumeResult resumed = wrongRole->resume(token);
    EXPECT_LT(resumed.res, 0);
    EXPECT_EQ(resumed.newToken, "");
    EXPECT_EQ(wrongRole->addBs(order(stranger, instrument, 1, 100, 10)).res, -1) << "left unbound";
    EXPECT_GT(through(roleOf(stranger.bank))->resume(token).res, 0) << "the token still serves its own bank";

    EXPECT_EQ(through(role)->login(own.logon, own.password).errCode, 0);
    EXPECT_EQ(connect()->login(stranger.logon, stranger.password).errCode, 0) << "the shared role";
    expectMarketTrades(own, stranger);
}

struct LastingWrite {
    const char *name;
    const char *sql;
};

void PrintTo(const LastingWrite &w, std::ostream *os) {
    *os << w.name;
}

class LastingWrites : public HostileAccess, public testing::WithParamInterface<LastingWrite> {};

// Large objects outlive the session with no quota; temporary tables fill the disk while it
// lasts; objects of the caller's own could do either. None is open to a terminal.
TEST_P(LastingWrites, AreRefusedToATerminal) {
    auto hostile = loggedInThrough(roleOf(dealer(0).bank), dealer(0));
    try {
        hostile->connection().exec(GetParam().sql);
        ADD_FAILURE() << "accepted: " << GetParam().sql;
    } catch (const PgError &refused) {
        EXPECT_EQ(refused.sqlState(), "42501") << refused.what();
    }
    hostile.reset();
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM pg_largeobject_metadata"), "0");
    expectMarketTrades(dealer(1), dealer(2));
}

INSTANTIATE_TEST_SUITE_P(
    HostileAccess, LastingWrites,
    testing::Values(
        LastingWrite{"LargeObjectFromBytes", "SELECT lo_from_bytea(0, decode(repeat('00', 1048576), 'hex'))"},
        LastingWrite{"LargeObjectCreated", "SELECT lo_create(0)"},
        LastingWrite{"LargeObjectCreatedTheOldWay", "SELECT lo_creat(-1)"},
        LastingWrite{"LargeObjectWritten", "SELECT lo_put(1, 0, '\\x00')"},
        LastingWrite{"LargeObjectFromAServerFile", "SELECT lo_import('/etc/hostname')"},
        LastingWrite{"TemporaryTable", "CREATE TEMP TABLE filler AS SELECT g FROM generate_series(1, 10) g"},
        LastingWrite{"TemporarySequence", "CREATE TEMP SEQUENCE filler"},
        LastingWrite{"TableInThePublicSchema", "CREATE TABLE public.filler (x integer)"},
        LastingWrite{"SequenceInTheViewsSchema", "CREATE SEQUENCE \"DERIVA\".filler"}),
    [](const testing::TestParamInfo<LastingWrite> &info) { return std::string(info.param.name); });

// How many bcrypt hashes one logon attempt works out, counted by the server in the
// attempt's own transaction (a superuser session, whose login is refused the same way).
class LoginWork : public HostileAccess {
protected:
    std::string hashesFor(const std::string &logon, const std::string &password) {
        PgConnection c(exchange().adminConnInfo());
        c.exec("SET track_functions = 'all'");
        c.exec("BEGIN");
        c.exec("CALL pkg_avtor.login($1, $2, NULL, NULL, NULL, NULL, NULL, NULL, NULL)", {logon, password});
        const std::string calls = c.scalar("SELECT coalesce(sum(calls), 0) FROM pg_stat_xact_user_functions "
                                           "WHERE schemaname = 'exchange_core' AND funcname = 'crypt'");
        c.exec("ROLLBACK");
        return calls;
    }
};

// An unknown name is answered after the same work as a known one with a wrong password, so
// the time of the answer tells nothing (bench measures it; here the work is counted).
TEST_F(LoginWork, UnknownNameCostsAHashLikeAWrongPassword) {
    const Dealer d = dealer(0);
    EXPECT_EQ(hashesFor(d.logon, "wrong"), "1");
    EXPECT_EQ(hashesFor("nobody-" + d.logon, "wrong"), "1");
    EXPECT_EQ(hashesFor(d.logon, d.password), "1");
    // The decoy costs what a dealer's hash costs: the same bcrypt rounds as the demo's.
    EXPECT_EQ(admin().scalar("SELECT substr(hash, 1, 7) FROM exchange_core.login_decoy"),
              admin().scalar("SELECT substr(us_pwhash, 1, 7) FROM d_users WHERE us_logon = 'birja'"));
}

// Guessing from one address is stopped there; the dealer at another address (here the
// server's own socket) still logs in, and the guesser stays locked even with the password.
TEST_F(HostileAccess, GuessingLocksOnlyTheGuessersAddress) {
    const Dealer victim = dealer(0);
    const Dealer bystander = dealer(1);
    auto guesser = connect();
    for (int attempt = 0; attempt < 8; ++attempt)
        EXPECT_NE(guesser->login(victim.logon, "guess-" + std::to_string(attempt)).errCode, 0);
    EXPECT_NE(guesser->login(victim.logon, victim.password).errCode, 0) << "guessing stays slow";

    const char *socket = std::getenv("EXCHANGE_SOCKET");
    ASSERT_NE(socket, nullptr);
    TradingSession elsewhere(conninfoAs("DERIVA", socket));
    const LoginResult login = elsewhere.login(victim.logon, victim.password);
    EXPECT_EQ(login.errCode, 0) << login.errMess;
    EXPECT_EQ(connect()->login(bystander.logon, bystander.password).errCode, 0);
    expectMarketTrades(dealer(2), bystander);
}

// In a deal between two banks each party reads its own side's dealer and nothing of the
// other's, in the day's deals and in the archive; the exchange (1) and the clearing
// participant (25) read both.
TEST_F(HostileAccess, EachPartyReadsOnlyItsOwnDealerOfADeal) {
    const Dealer seller = dealer(0);
    const Dealer buyer = dealer(1);
    expectMarketTrades(seller, buyer);
    const std::string deal =
        admin().scalar("SELECT max(de_id) FROM d_deals WHERE de_cvi = $1", {std::to_string(instrument)});
    const Dealer exchangeOperator =
        withKnownPassword(std::stoi(admin().scalar("SELECT min(us_cod) FROM d_users WHERE us_ccl = 1")));
    struct Reader {
        Dealer who;
        std::string expected; // de_scus and de_bcus as the reader reads them
    };
    const std::string both = std::to_string(seller.userCode) + " " + std::to_string(buyer.userCode);
    const std::vector<Reader> readers = {
        {seller, std::to_string(seller.userCode) + " -"},
        {buyer, "- " + std::to_string(buyer.userCode)},
        {exchangeOperator, both},
        {dealerOfBank(25), both},
    };
    for (const char *table : {"d_deals", "d_adeals"}) {
        if (std::string(table) == "d_adeals")
            admin().exec("CALL derivatives.closetrade(0, '')");
        for (const Reader &r : readers) {
            EXPECT_EQ(loggedInThrough(roleOf(r.who.bank), r.who)
                          ->connection()
                          .scalar(std::string("SELECT coalesce(de_scus::text, '-') || ' ' || "
                                              "coalesce(de_bcus::text, '-') FROM ") +
                                      table + " WHERE de_id = $1",
                                  {deal}),
                      r.expected)
                << table << " read by bank " << r.who.bank;
        }
    }
}

} // namespace
