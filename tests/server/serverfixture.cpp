/*
 * Builds a fresh demo exchange for each test, connects to it as superuser, gives one dealer per
 * active bank a known password and records a money baseline. TearDown checks that baseline after
 * one more matching pass. Helpers that change balances (fundAllAccounts, setAvailable) take the
 * baseline again, so later checks compare against the new amounts. Trading itself happens in
 * separate TradingSession connections opened by connect or loginAs. SetUp must run first, because
 * every helper dereferences m_exchange or m_admin.
 */
#include "serverfixture.h"

#include <chrono>
#include <thread>

namespace {

// Fast bcrypt rounds: the tests log in often, and the cost factor is not what they test.
constexpr const char *kSetPassword = "UPDATE d_users SET us_pwhash = exchange_core.crypt($2, "
                                     "exchange_core.gen_salt('bf', 4)) WHERE us_cod = $1";

// The password depends only on the user code, so a test can rebuild any dealer's password from the
// code alone; for example, user 42 gets Pw-42!.
std::string passwordOf(int userCode) {
    return "Pw-" + std::to_string(userCode) + "!";
}

} // namespace

// A skip returns before anything is built, which leaves m_admin null so TearDown does nothing.
// Loading dealers only rewrites password hashes, so the baseline taken after it is the exchange's
// starting money.
void ServerTest::SetUp() {
    if (!TestExchange::available())
        GTEST_SKIP() << "no exchange cluster configured";
    m_exchange = std::make_unique<TestExchange>();
    m_admin = std::make_unique<PgConnection>(m_exchange->adminConnInfo());
    loadDealers();
    m_invariants.takeBaseline(*m_admin);
}

// A null m_admin means SetUp skipped before connecting, so there is nothing to check. Each
// violation is a separate non-fatal failure, so all of them are reported. The admin connection is
// dropped before the exchange it points into.
void ServerTest::TearDown() {
    if (!m_admin)
        return;
    // Whatever the test left behind, one more matching pass must leave a sound exchange.
    m_admin->exec("CALL dpk_deals.dodeal(0, '')");
    for (const std::string &violation : m_invariants.violations(*m_admin))
        ADD_FAILURE() << violation;
    m_admin.reset();
    m_exchange.reset();
}

std::unique_ptr<TradingSession> ServerTest::connect() {
    return std::make_unique<TradingSession>(m_exchange->terminalConnInfo());
}

// EXPECT rather than ASSERT: a refused login is reported, but the session is still returned and
// the test goes on with it.
std::unique_ptr<TradingSession> ServerTest::loginAs(const Dealer &dealer) {
    auto session = connect();
    const LoginResult login = session->login(dealer.logon, dealer.password);
    EXPECT_EQ(login.errCode, 0) << dealer.logon << ": " << login.errMess;
    return session;
}

// DISTINCT ON together with ORDER BY us_ccl, us_cod keeps the lowest user code of each bank, so
// dealer(0) is the same user whenever the demo data is the same. Bank 1 is left out by ul_cod <>
// 1.
void ServerTest::loadDealers() {
    // One dealer without a token per active bank, in the order of the bank codes.
    const PgResult rows = m_admin->exec(
        "SELECT DISTINCT ON (u.us_ccl) u.us_cod FROM d_users u JOIN sp_uclnt c ON c.ul_cod = u.us_ccl "
        "WHERE u.us_token = 0 AND u.us_del = 1 AND c.ul_del = 1 AND c.ul_cod <> 1 "
        "ORDER BY u.us_ccl, u.us_cod");
    m_dealers.clear();
    for (int r = 0; r < rows.rows(); ++r)
        m_dealers.push_back(withKnownPassword(static_cast<int>(rows.integer(r, "us_cod"))));
    ASSERT_GE(m_dealers.size(), 3u) << "the demo exchange needs at least three banks with dealers";
}

// The user must exist, because row 0 is read without checking the row count. The stored hash is
// replaced by bcrypt of passwordOf(userCode) at cost 4.
Dealer ServerTest::withKnownPassword(int userCode) {
    const PgResult row =
        m_admin->exec("SELECT us_ccl, us_logon FROM d_users WHERE us_cod = $1", {std::to_string(userCode)});
    Dealer d;
    d.userCode = userCode;
    d.bank = static_cast<int>(row.integer(0, "us_ccl"));
    d.logon = row.text(0, "us_logon");
    d.password = passwordOf(userCode);
    m_admin->exec(kSetPassword, {std::to_string(userCode), d.password});
    return d;
}

// at() throws std::out_of_range for an index past the loaded dealers, for example dealer(3) when
// only three banks were found.
Dealer ServerTest::dealer(int index) {
    return m_dealers.at(static_cast<size_t>(index));
}

int ServerTest::dealerCount() {
    return static_cast<int>(m_dealers.size());
}

// The new code is one above the current maximum, or 1 when d_users is empty. It is read and
// inserted in two statements. The logon and the display name are both tdealer<code>, for example
// tdealer57.
Dealer ServerTest::addDealer(int bank) {
    const std::string code = m_admin->scalar("SELECT coalesce(max(us_cod), 0) + 1 FROM d_users");
    Dealer d;
    d.userCode = std::stoi(code);
    d.bank = bank;
    d.logon = "tdealer" + code;
    d.password = passwordOf(d.userCode);
    m_admin->exec("INSERT INTO d_users (us_cod, us_ccl, us_logon, us_pwhash, us_name) "
                  "VALUES ($1, $2, $3, exchange_core.crypt($4, exchange_core.gen_salt('bf', 4)), $3)",
                  {code, std::to_string(bank), d.logon, d.password});
    return d;
}

// Adds 1e12 to the current, actual and available balances alike on every type 7 account except
// those of bank 1. It then takes the baseline again, so the added money is not counted as a
// violation.
void ServerTest::fundAllAccounts() {
    m_admin->exec("UPDATE d_accmn SET ac_tek = ac_tek + 1e12, ac_fct = ac_fct + 1e12, "
                  "ac_fctvir = ac_fctvir + 1e12 WHERE ac_type = 7 AND ac_ucl <> 1");
    m_invariants.takeBaseline(*m_admin);
}

// Copies the name and attributes of likeInstrument, adding ' #<id>' to the name, and adds the
// d_dzrg row for the new id. likeInstrument must exist, or the INSERT copies no row.
int ServerTest::addInstrument(int likeInstrument) {
    const std::string id = m_admin->scalar("SELECT max(in_id) + 1 FROM d_inst");
    m_admin->exec(
        "INSERT INTO d_inst (in_id, in_name, in_baseactive, in_payactive, in_count, in_zapret, in_del) "
        "SELECT $1::int, in_name || ' #' || $1::text, in_baseactive, in_payactive, in_count, in_zapret, "
        "in_del "
        "FROM d_inst WHERE in_id = $2::int",
        {id, std::to_string(likeInstrument)});
    m_admin->exec("INSERT INTO d_dzrg (dz_cvi) VALUES ($1)", {id});
    return std::stoi(id);
}

// column is pasted into the SQL text, so it may be any expression over d_buysale columns; the
// result is cast to text.
std::string ServerTest::orderField(long long id, const std::string &column) {
    return m_admin->scalar("SELECT " + column + "::text FROM d_buysale WHERE bu_id = $1",
                           {std::to_string(id)});
}

// The lowest-id live instrument with base currency 2 (kUsd), pay currency 1 (kUzs) and in_count 7.
int ServerTest::usdUzs7() {
    return std::stoi(m_admin->scalar("SELECT in_id FROM d_inst WHERE in_baseactive = 2 AND in_payactive = 1 "
                                     "AND in_count = 7 AND in_del = 1 ORDER BY in_id LIMIT 1"));
}

double ServerTest::baseRate(int instrument) {
    return std::stod(m_admin->scalar("SELECT df_getcrosskurs($1)", {std::to_string(instrument)}));
}

// Upserts the rate for the day marked da_pr = 1, so calling again for the same currency replaces
// the rate instead of adding a second row.
void ServerTest::fixRate(int currency, const std::string &rate) {
    m_admin->exec("INSERT INTO d_daykurs (dk_torgnum, dk_vip, dk_kurs) "
                  "SELECT da_torgnum, $1::int, $2::numeric FROM tb_days WHERE da_pr = 1 "
                  "ON CONFLICT (dk_torgnum, dk_vip) DO UPDATE SET dk_kurs = EXCLUDED.dk_kurs",
                  {std::to_string(currency), rate});
}

// Moves the actual and current balances by the change in the available amount. For example,
// setting an available 500 to 200 takes 300 off ac_fct and ac_tek. The baseline is taken again so
// the invariant check does not see money appear or vanish.
void ServerTest::setAvailable(int bank, int currency, const std::string &amount) {
    m_admin->exec("UPDATE d_accmn SET ac_fct = ac_fct + ($3::numeric - ac_fctvir), "
                  "ac_tek = ac_tek + ($3::numeric - ac_fctvir), ac_fctvir = $3::numeric "
                  "WHERE ac_ucl = $1 AND ac_vip = $2 AND ac_type = 7",
                  {std::to_string(bank), std::to_string(currency), amount});
    m_invariants.takeBaseline(*m_admin);
}

std::string ServerTest::available(int bank, int currency) {
    return m_admin->scalar("SELECT ac_fctvir FROM d_accmn WHERE ac_ucl = $1 AND ac_vip = $2 AND ac_type = 7",
                           {std::to_string(bank), std::to_string(currency)});
}

std::string ServerTest::actual(int bank, int currency) {
    return m_admin->scalar("SELECT ac_fct FROM d_accmn WHERE ac_ucl = $1 AND ac_vip = $2 AND ac_type = 7",
                           {std::to_string(bank), std::to_string(currency)});
}

// Searches only the dealers loaded in SetUp and returns the first match. With no match it records
// a failure and returns a default Dealer with bank 0 and an empty logon.
Dealer ServerTest::dealerOfBank(int bank) {
    for (const Dealer &d : m_dealers) {
        if (d.bank == bank)
            return d;
    }
    ADD_FAILURE() << "no demo dealer of bank " << bank;
    return {};
}

// Bank and user come from the dealer, and baseK is the instrument's cross rate at the moment of
// the call, so the price is baseK + swap. Tests may override baseK afterwards.
OrderArgs ServerTest::order(const Dealer &dealer, int instrument, int buySale, double kol, double swap) {
    OrderArgs o;
    o.ccl = dealer.bank;
    o.cus = dealer.userCode;
    o.cvi = instrument;
    o.buySale = buySale;
    o.kol = kol;
    o.swap = swap;
    o.baseK = baseRate(instrument);
    return o;
}

// Returns early after a skip because the base SetUp then built no exchange. chooseInstrument is
// virtual, so a subclass can pick another instrument before the login.
void DealerSessionTest::SetUp() {
    ServerTest::SetUp();
    if (IsSkipped())
        return;
    instrument = chooseInstrument();
    me = dealer(0);
    session = loginAs(me);
}

// The session is closed before the base TearDown runs its matching pass and drops the exchange.
void DealerSessionTest::TearDown() {
    session.reset();
    ServerTest::TearDown();
}

// Polls up to 500 times with 10 ms sleeps, about five seconds plus query time, and compares the
// text exactly. On timeout it returns false without failing the test.
bool ServerTest::awaitScalar(const std::string &sql, const PgParams &params, const std::string &expected) {
    for (int i = 0; i < 500; ++i) {
        if (m_admin->scalar(sql, params) == expected)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
