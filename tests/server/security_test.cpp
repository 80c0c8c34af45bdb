#include "pgerror.h"
#include "serverfixture.h"

#include <functional>

namespace {

class Security : public ServerTest {};

// Lists objects (by name) that break a rule; empty when the rule holds.
std::vector<std::string> offenders(PgConnection &admin, const std::string &sql) {
    const PgResult rows = admin.exec(sql);
    std::vector<std::string> names;
    for (int r = 0; r < rows.rows(); ++r)
        names.push_back(rows.textAt(r, 0));
    return names;
}

// Tables and views of the exchange, wherever they live, except those of extensions.
constexpr const char *kExchangeRelations = R"(
    SELECT c.oid, n.nspname || '.' || c.relname AS name, c.relname
      FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
     WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f')
       AND n.nspname NOT IN ('pg_catalog', 'information_schema', 'oracle', 'pg_toast')
       AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.objid = c.oid AND d.deptype = 'e'))";

TEST_F(Security, TerminalRoleWritesNothingButItsOwnWorkRow) {
    const auto found =
        offenders(admin(), std::string("SELECT r.name || ' ' || p.priv FROM (") + kExchangeRelations +
                               ") r CROSS JOIN unnest(ARRAY['INSERT', 'UPDATE', 'DELETE', "
                               "'TRUNCATE', 'REFERENCES', 'TRIGGER']) p(priv) "
                               "WHERE has_table_privilege('DERIVA', r.oid, p.priv) "
                               "AND NOT (r.relname = 'd_work' AND p.priv = 'DELETE') ORDER BY 1");
    EXPECT_TRUE(found.empty()) << "the terminal role may write: " << testing::PrintToString(found);
}

TEST_F(Security, TerminalRoleCannotReadSecretsOrOtherBanksMoney) {
    const auto found = offenders(
        admin(), std::string("SELECT r.name FROM (") + kExchangeRelations +
                     ") r WHERE r.relname IN ('d_users', 'd_login_guard', 'd_accmn', 'd_bsreserve') "
                     "AND has_table_privilege('DERIVA', r.oid, 'SELECT') ORDER BY 1");
    EXPECT_TRUE(found.empty()) << "the terminal role may read: " << testing::PrintToString(found);
    EXPECT_EQ(admin().scalar("SELECT has_schema_privilege('DERIVA', 'exchange_core', 'USAGE')"), "f");
}

TEST_F(Security, NoRoutineIsExecutableByEverybody) {
    const auto found = offenders(admin(), R"(
        SELECT p.oid::regprocedure::text FROM pg_proc p
         WHERE p.proowner = 'exchange_owner'::regrole
           AND (p.proacl IS NULL
                OR EXISTS (SELECT 1 FROM aclexplode(p.proacl) a
                            WHERE a.grantee = 0 AND a.privilege_type = 'EXECUTE'))
         ORDER BY 1)");
    EXPECT_TRUE(found.empty()) << "executable by PUBLIC: " << testing::PrintToString(found);
}

TEST_F(Security, EverySecurityDefinerRoutinePinsItsPathEndingInPgTemp) {
    const auto found = offenders(admin(), R"(
        SELECT p.oid::regprocedure::text FROM pg_proc p
         WHERE p.prosecdef
           AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.objid = p.oid AND d.deptype = 'e')
           AND NOT EXISTS (SELECT 1 FROM unnest(p.proconfig) c WHERE c ~ '^search_path=.*pg_temp$')
         ORDER BY 1)");
    EXPECT_TRUE(found.empty()) << "unpinned: " << testing::PrintToString(found);
    EXPECT_NE(admin().scalar("SELECT count(*) FROM pg_proc WHERE prosecdef"), "0");
}

// Extensions bring definer routines of their own; any the terminal role can reach must pin
// its path as well, or a table or function of the caller's could run with the owner's rights.
TEST_F(Security, NoDefinerRoutineWithAnOpenPathIsWithinTheTerminalRolesReach) {
    const auto found = offenders(admin(), R"(
        SELECT p.oid::regprocedure::text FROM pg_proc p
         WHERE p.prosecdef
           AND has_function_privilege('DERIVA', p.oid, 'EXECUTE')
           AND has_schema_privilege('DERIVA', p.pronamespace, 'USAGE')
           AND NOT EXISTS (SELECT 1 FROM unnest(p.proconfig) c WHERE c ~ '^search_path=.*pg_temp$')
         ORDER BY 1)");
    EXPECT_TRUE(found.empty()) << "reachable with an open path: " << testing::PrintToString(found);
}

// All terminals share one role, which PostgreSQL would let signal, watch and lock against
// the others' sessions.
TEST_F(Security, ATerminalCannotActOnOrWatchOtherTerminals) {
    auto other = loginAs(dealer(1));
    auto hostile = loginAs(dealer(0));
    const std::string otherPid = std::to_string(other->connection().backendPid());
    const struct {
        const char *what;
        std::string sql;
    } attempts[] = {
        {"end another terminal's session", "SELECT pg_terminate_backend(" + otherPid + ")"},
        {"cancel another terminal's call", "SELECT pg_cancel_backend(" + otherPid + ")"},
        {"read what the others send", "SELECT count(*) FROM pg_stat_activity WHERE pid = " + otherPid},
        {"read another backend's statement", "SELECT pg_stat_get_backend_activity(1)"},
        {"read who holds which lock", "SELECT count(*) FROM pg_locks"},
        {"find who waits for whom", "SELECT pg_isolation_test_session_is_blocked(" + otherPid + ", '{1}')"},
        {"hold the day's lock", "SELECT pg_advisory_lock(7300, 0)"},
        {"hold the matcher's lock", "SELECT pg_try_advisory_xact_lock(7304, 0)"},
        {"hold an instrument's lock", "SELECT pg_advisory_lock_shared(7301, 1)"},
        {"run orafce's superuser routine", "SELECT dbms_alert.signal('e', 'm')"},
    };
    for (const auto &a : attempts) {
        try {
            hostile->connection().exec(a.sql);
            ADD_FAILURE() << "allowed: " << a.what;
        } catch (const PgError &e) {
            EXPECT_EQ(e.sqlState(), "42501") << a.what << ": " << e.what();
        }
    }
    EXPECT_EQ(other->connection().scalar("SELECT 1"), "1") << "the other terminal's session survived";
}

// The statistics counters count what the exchange's routines read in tables closed to the
// caller, in the caller's own transaction at once: how far a refused login searched the
// dealers told whether the logon name exists.
TEST_F(Security, ATerminalCannotCountWhatTheExchangesRoutinesRead) {
    auto hostile = connect();
    PgConnection &c = hostile->connection();
    for (const char *counters :
         {"SELECT seq_tup_read, idx_tup_fetch FROM pg_stat_xact_user_tables WHERE relname = 'd_users'",
          "SELECT seq_tup_read, idx_tup_fetch, n_live_tup FROM pg_stat_user_tables WHERE relname = 'd_users'",
          "SELECT idx_tup_read FROM pg_stat_user_indexes WHERE relname = 'd_users'",
          "SELECT heap_blks_hit FROM pg_statio_user_tables WHERE relname = 'd_users'",
          "SELECT tup_fetched, tup_returned FROM pg_stat_database WHERE datname = current_database()"}) {
        c.exec("BEGIN");
        EXPECT_NE(hostile->login(dealer(1).logon, "wrong").errCode, 0);
        try {
            c.exec(counters);
            ADD_FAILURE() << "readable: " << counters;
        } catch (const PgError &e) {
            EXPECT_EQ(e.sqlState(), "42501") << counters << ": " << e.what();
        }
        c.exec("ROLLBACK");
    }
}

// The trading routines read the day and the instruments after taking their locks. A caller
// at repeatable read would have them read its older snapshot instead, and so act on what the
// exchange has changed since. A call inside the caller's transaction is now refused outright;
// a session whose every transaction is repeatable read is refused by the routine.
class OlderSnapshot : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        fundAllAccounts();
        instrument = addInstrument(usdUzs7());
    }

    // The session's transaction, its snapshot taken now.
    void holdSnapshot(TradingSession &session) {
        session.connection().exec("BEGIN ISOLATION LEVEL REPEATABLE READ");
        session.connection().exec("SELECT count(*) FROM tb_days, d_inst");
    }

    // The call's result, or a refusal when the server would not run the call at all.
    static CallResult attempt(const std::function<CallResult()> &call) {
        try {
            return call();
        } catch (const PgError &e) {
            return {-1, e.what()};
        }
    }

    int instrument = 0;
};

TEST_F(OlderSnapshot, NoOrderGoesIntoADayClosedSince) {
    const Dealer d = dealer(0);
    auto session = loginAs(d);
    // With no orders of its own to expire, the close leaves the bank's accounts alone, so
    // nothing stops a stale order at its reservation.
    for (const std::string &open : offenders(admin(), "SELECT bu_id FROM d_buysale WHERE bu_sp IN (1, 3, 5) "
                                                      "AND bu_ccl = " +
                                                          std::to_string(d.bank)))
        ASSERT_GT(session->recall(std::stoll(open)).res, 0);
    holdSnapshot(*session);
    admin().exec("CALL derivatives.closetrade(0, '')");
    const CallResult stored = attempt([&] { return session->addBs(order(d, instrument, 1, 100, 10)); });
    session->connection().exec("COMMIT");
    EXPECT_LT(stored.res, 0);
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM d_buysale WHERE bu_sp IN (1, 3, 5)"), "0");
}

TEST_F(OlderSnapshot, NoDealIsMadeOnAnInstrumentStoppedSince) {
    for (const auto &[d, side] : {std::pair{dealer(0), 1}, std::pair{dealer(1), 0}})
        ASSERT_GT(loginAs(d)->addBs(order(d, instrument, side, 100, 10)).res, 0);
    auto matcher = loginAs(dealer(2));
    holdSnapshot(*matcher);
    admin().exec("UPDATE d_inst SET in_zapret = 1 WHERE in_id = $1", {std::to_string(instrument)});
    const CallResult matched = attempt([&] { return matcher->doDeal(); });
    matcher->connection().exec("COMMIT");
    EXPECT_LT(matched.res, 0);
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM d_deals WHERE de_cvi = $1", {std::to_string(instrument)}),
              "0");
}

TEST_F(OlderSnapshot, ASessionThatReadsOneSnapshotPerTransactionIsRefused) {
    const Dealer d = dealer(0);
    auto session = loginAs(d);
    session->connection().exec("SET default_transaction_isolation = 'repeatable read'");
    for (const CallResult &r : {session->addBs(order(d, instrument, 1, 100, 10)), session->doDeal(),
                                session->refillDzrg(), session->recall(1)}) {
        EXPECT_EQ(r.res, -15) << r.resStr;
        EXPECT_NE(r.resStr.find("READ COMMITTED"), std::string::npos) << r.resStr;
    }
    EXPECT_EQ(
        admin().scalar("SELECT count(*) FROM d_buysale WHERE bu_cvi = $1", {std::to_string(instrument)}),
        "0");
}

// Nor from another database of the cluster, where those built-ins are open again.
TEST_F(Security, ATerminalEntersNoOtherDatabaseOfTheCluster) {
    for (const char *database : {"postgres", "template1"}) {
        PGconn *conn = PQconnectdb(exchange().terminalConnInfo(database).c_str());
        EXPECT_NE(PQstatus(conn), CONNECTION_OK) << database;
        EXPECT_NE(std::string(PQerrorMessage(conn)).find("permission denied"), std::string::npos)
            << database << ": " << PQerrorMessage(conn);
        PQfinish(conn);
    }
}

// EXPLAIN ANALYZE counts the rows a filter turned away. A condition that holds for every row
// of the reader's own may turn away nothing, or the count tells of other banks' accounts and
// of who else is logged in, however the planner is pushed to use the indexes.
TEST_F(Security, RowsKeptFromTheReaderAreNotCountedInItsPlans) {
    auto other = loginAs(dealer(1));
    auto reader = loginAs(dealer(0));
    PgConnection &c = reader->connection();
    c.exec("SET enable_seqscan = off");
    c.exec("SET enable_bitmapscan = off");
    const std::string ownUser = std::to_string(dealer(0).userCode);
    const std::string otherUser = std::to_string(dealer(1).userCode);
    for (const std::string &probe :
         {std::string("SELECT * FROM dv_accmn WHERE ac_numb >= '0'"),
          "SELECT * FROM d_work WHERE wr_userid IN (" + ownUser + ", " + otherUser + ")"}) {
        const PgResult plan = c.exec("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, SUMMARY OFF) " + probe);
        std::string text;
        for (int r = 0; r < plan.rows(); ++r)
            text += plan.textAt(r, 0) + "\n";
        EXPECT_EQ(text.find("Removed"), std::string::npos) << probe << "\n" << text;
    }
}

TEST_F(Security, TerminalRoleCreatesNothing) {
    EXPECT_EQ(admin().scalar("SELECT has_database_privilege('DERIVA', current_database(), 'CREATE')"), "f");
    const auto found = offenders(admin(), "SELECT nspname FROM pg_namespace "
                                          "WHERE has_schema_privilege('DERIVA', oid, 'CREATE') ORDER BY 1");
    EXPECT_TRUE(found.empty()) << "the terminal role may create objects in: "
                               << testing::PrintToString(found);
}

TEST_F(Security, WorkingUsersRowSecurityIsForced) {
    EXPECT_EQ(admin().scalar("SELECT relrowsecurity AND relforcerowsecurity FROM pg_class "
                             "WHERE oid = 'public.d_work'::regclass"),
              "t");
}

struct ForbiddenWrite {
    const char *name;
    const char *sql;
};

void PrintTo(const ForbiddenWrite &w, std::ostream *os) {
    *os << w.sql;
}

class TerminalWrites : public ServerTest, public testing::WithParamInterface<ForbiddenWrite> {};

TEST_P(TerminalWrites, AreRefusedAndChangeNothing) {
    auto session = loginAs(dealer(0));
    const std::string before = admin().scalar(
        "SELECT md5(string_agg(t, '|' ORDER BY t)) FROM (SELECT b::text AS t FROM d_buysale b UNION ALL "
        "SELECT d::text FROM d_deals d UNION ALL SELECT a::text FROM d_accmn a UNION ALL "
        "SELECT u::text FROM d_users u UNION ALL SELECT w::text FROM d_work w) x");
    try {
        session->connection().exec(GetParam().sql);
        ADD_FAILURE() << "accepted: " << GetParam().sql;
    } catch (const PgError &e) {
        // Orders, deals, accounts and the working row are views for the terminal role: a write
        // they cannot take (a masked column, rows a routine returns) is refused as such, before
        // any privilege is asked.
        EXPECT_TRUE(e.sqlState() == "42501" || e.sqlState() == "0A000" || e.sqlState() == "55000")
            << e.sqlState() << " " << e.what();
    }
    const std::string after = admin().scalar(
        "SELECT md5(string_agg(t, '|' ORDER BY t)) FROM (SELECT b::text AS t FROM d_buysale b UNION ALL "
        "SELECT d::text FROM d_deals d UNION ALL SELECT a::text FROM d_accmn a UNION ALL "
        "SELECT u::text FROM d_users u UNION ALL SELECT w::text FROM d_work w) x");
    EXPECT_EQ(before, after);
}

INSTANTIATE_TEST_SUITE_P(
    Security, TerminalWrites,
    testing::Values(
        ForbiddenWrite{"InsertOrder", "INSERT INTO d_buysale SELECT * FROM d_buysale LIMIT 1"},
        ForbiddenWrite{"FillOrder", "UPDATE d_buysale SET bu_osto = 0"},
        ForbiddenWrite{"DeleteOrder", "DELETE FROM d_buysale"},
        ForbiddenWrite{"InsertDeal", "INSERT INTO d_deals SELECT * FROM d_deals LIMIT 1"},
        ForbiddenWrite{"ChangeDeal", "UPDATE d_deals SET de_kol = de_kol * 2"},
        ForbiddenWrite{"ChangeAccount", "UPDATE d_accmn SET ac_fct = ac_fct + 1000000"},
        ForbiddenWrite{"ChangeAccountThroughView", "UPDATE dv_accmn SET ac_fctvir = ac_fctvir + 1000000"},
        ForbiddenWrite{"ChangePassword", "UPDATE d_users SET us_pwhash = 'x'"},
        ForbiddenWrite{"AddUser", "INSERT INTO d_users (us_cod, us_ccl, us_logon, us_pwhash, us_name) "
                                  "VALUES (9999, 2, 'x', 'x', 'x')"},
        ForbiddenWrite{"ForgeWorkRow", "INSERT INTO d_work SELECT * FROM d_work"},
        ForbiddenWrite{"MoveWorkRow", "UPDATE d_work SET wr_ccl = 25"},
        ForbiddenWrite{
            "CallInternalMoneyMover",
            "SELECT exchange_core.move_money(ARRAY[1], ARRAY[1000000::numeric], ARRAY[0::numeric])"}),
    [](const testing::TestParamInfo<ForbiddenWrite> &info) { return std::string(info.param.name); });

// The accounts view filters by itself, whatever the terminal's own query asks for.
TEST_F(Security, AccountsViewShowsOnlyTheLoggedInParticipantsAccounts) {
    constexpr const char *kAll =
        "SELECT count(*) || ' ' || count(DISTINCT ac_ucl) || ' ' || coalesce(min(ac_ucl), 0) "
        "FROM dv_accmn";
    auto session = connect();
    EXPECT_EQ(session->connection().scalar(kAll), "0 0 0") << "nobody logged in";
    const Dealer d = dealer(1);
    ASSERT_EQ(session->login(d.logon, d.password).errCode, 0);
    const std::string own =
        admin().scalar("SELECT count(*) FROM d_accmn WHERE ac_ucl = $1", {std::to_string(d.bank)});
    ASSERT_NE(own, "0");
    EXPECT_EQ(session->connection().scalar(kAll), own + " 1 " + std::to_string(d.bank));
    EXPECT_EQ(session->connection().scalar("SELECT count(*) FROM dv_accmn WHERE ac_ucl <> $1",
                                           {std::to_string(d.bank)}),
              "0");
    session->connection().exec("DELETE FROM d_work");
    EXPECT_EQ(session->connection().scalar(kAll), "0 0 0") << "after logout";
}

// Removing rows from the working users touches the caller's own session only.
TEST_F(Security, DeletingWorkingUsersRemovesOnlyTheCallersRow) {
    auto first = loginAs(dealer(0));
    auto second = loginAs(dealer(1));
    const std::string secondPid = std::to_string(second->connection().backendPid());
    first->connection().exec("DELETE FROM d_work");
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM d_work WHERE wr_pid = $1", {secondPid}), "1");
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM d_work WHERE wr_pid = $1",
                             {std::to_string(first->connection().backendPid())}),
              "0");
    EXPECT_EQ(second->connection().scalar("SELECT count(*) FROM d_work"), "1");
}

// A working row left by an ended backend whose pid a new backend got serves nobody: the
// new session neither holds the row's key nor can make one up.
TEST_F(Security, AWorkingRowServesOnlyTheSessionHoldingItsKey) {
    constexpr const char *kAccounts = "SELECT count(*) FROM dv_accmn";
    auto owner = loginAs(dealer(1));
    auto stranger = connect();
    ASSERT_NE(owner->connection().scalar(kAccounts), "0");
    admin().exec("UPDATE d_work SET wr_pid = $1 WHERE wr_pid = $2",
                 {std::to_string(stranger->connection().backendPid()),
                  std::to_string(owner->connection().backendPid())});
    EXPECT_EQ(stranger->connection().scalar("SELECT count(*) FROM d_work"), "0");
    EXPECT_EQ(stranger->connection().scalar(kAccounts), "0");
    stranger->connection().exec("SELECT set_config('exchange.session_key', repeat('0', 64), false)");
    EXPECT_EQ(stranger->connection().scalar(kAccounts), "0") << "a made-up key";
    EXPECT_EQ(stranger->connection().scalar("SELECT count(*) FROM d_work"), "0");
}

} // namespace
