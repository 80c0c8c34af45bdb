#include "pgerror.h"
#include "serverfixture.h"

#include <map>

namespace {

// A small market on a fresh instrument, seen by the reader's bank through the terminal role:
//  - ownDeal: the reader sold to the other bank (a system deal; the archive lists both banks);
//  - othersDeal: the other bank sold to the third; the reader is no party;
//  - nonSysDeal: the reader sold to the third bank on a non-system order they named each other in;
//  - othersOrder: the other bank's resting system order;
//  - toReader, toOther: the third bank's non-system orders addressed to the reader and to the other.
class AnonymousMarket : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        fundAllAccounts();
        reader = dealer(0);
        other = dealer(1);
        third = dealer(2);
        for (const Dealer &d : {reader, other, third})
            ASSERT_TRUE(d.bank != 1 && d.bank != 25) << "the three banks must read the market anonymously";
        instrument = addInstrument(usdUzs7());

        ownDeal = trade(reader, other, 1000, 35, 1);
        othersDeal = trade(other, third, 500, 40, 1);
        nonSysDeal = trade(reader, third, 200, 60, 2);
        othersOrder = store(other, 1, 100, 1, 1, 0);
        toReader = store(third, 0, 300, 50, 2, reader.bank);
        toOther = store(third, 0, 300, 50, 2, other.bank);

        session = loginAs(reader);
        names = {
            {"{reader}", reader.bank},       {"{other}", other.bank},         {"{third}", third.bank},
            {"{otherUser}", other.userCode}, {"{thirdUser}", third.userCode}, {"{instrument}", instrument},
            {"{ownDeal}", ownDeal},          {"{othersDeal}", othersDeal},    {"{nonSysDeal}", nonSysDeal},
            {"{othersOrder}", othersOrder},  {"{toReader}", toReader},        {"{toOther}", toOther}};
    }

    long long store(const Dealer &d, int buySale, double kol, double swap, int type, int addressee) {
        auto s = loginAs(d);
        OrderArgs o = order(d, instrument, buySale, kol, swap);
        o.type = type;
        o.ccl2 = addressee;
        const CallResult stored = s->addBs(o);
        EXPECT_GT(stored.res, 0) << stored.resStr;
        return stored.res;
    }

    // Seller and buyer cross at the same points and amount; the id of the deal they make.
    long long trade(const Dealer &seller, const Dealer &buyer, double kol, double swap, int type) {
        const bool nonSystem = type == 2;
        const long long sell = store(seller, 1, kol, swap, type, nonSystem ? buyer.bank : 0);
        store(buyer, 0, kol, swap, type, nonSystem ? seller.bank : 0);
        EXPECT_GE(loginAs(buyer)->doDeal().res, 1);
        return std::stoll(
            admin().scalar("SELECT de_id FROM d_deals WHERE de_sale = $1", {std::to_string(sell)}));
    }

    // The text with every {name} of the scenario replaced by its number.
    std::string expand(std::string text) const {
        for (const auto &[name, value] : names) {
            for (size_t at = text.find(name); at != std::string::npos; at = text.find(name))
                text.replace(at, name.size(), std::to_string(value));
        }
        return text;
    }

    std::string read(const std::string &sql) { return session->connection().scalar(expand(sql)); }

    Dealer reader, other, third;
    int instrument = 0;
    long long ownDeal = 0, othersDeal = 0, nonSysDeal = 0, othersOrder = 0, toReader = 0, toOther = 0;
    std::unique_ptr<TradingSession> session;
    std::map<std::string, long long> names;
};

struct Probe {
    const char *what;
    const char *sql;
    const char *expected;
};

// What the reader may learn, asked every way a query can ask: the value itself, a filter, a
// join, an aggregate.
TEST_F(AnonymousMarket, ReaderLearnsNoMoreThanTheTerminalShows) {
    const Probe probes[] = {
        {"owner of another bank's order", "SELECT bu_ccl FROM d_buysale WHERE bu_id = {othersOrder}", "-1"},
        {"owner by filter", "SELECT count(*) FROM d_buysale WHERE bu_ccl = {other}", "0"},
        {"owner by range", "SELECT count(*) FROM d_buysale WHERE bu_id = {othersOrder} AND bu_ccl > 0", "0"},
        {"owners by aggregate",
         "SELECT array_agg(DISTINCT bu_ccl ORDER BY bu_ccl) FROM d_buysale WHERE bu_cvi = {instrument}",
         "{-1,{reader},{third}}"},
        {"owner by join",
         "SELECT count(*) FROM d_buysale b JOIN sp_uclnt u ON u.ul_cod = b.bu_ccl "
         "WHERE b.bu_id IN ({othersOrder}, {toOther})",
         "0"},
        {"order's dealer", "SELECT count(*) FROM d_buysale WHERE bu_cus IN ({otherUser}, {thirdUser})", "0"},
        {"order's account and commission",
         "SELECT count(bu_acmn) + count(bu_comiss) + count(bu_cus2) "
         "FROM d_buysale WHERE bu_ccl <> {reader}",
         "0"},
        {"fill's other dealer on an own order", "SELECT count(bu_cus2) FROM d_buysale", "0"},
        {"addressee elsewhere", "SELECT bu_ccl || ' ' || bu_ccl2 FROM d_buysale WHERE bu_id = {toOther}",
         "-1 -1"},
        {"addressee elsewhere by filter",
         "SELECT count(*) FROM d_buysale WHERE bu_cvi = {instrument} AND bu_ccl2 = {other}", "0"},
        {"owner of an order addressed to the reader",
         "SELECT bu_ccl || ' ' || bu_ccl2 FROM d_buysale "
         "WHERE bu_id = {toReader}",
         "{third} {reader}"},
        {"own deal",
         "SELECT de_sbank || ' ' || de_bbank || ' ' || (de_skomis > 0) || ' ' || (de_scus IS NOT NULL) "
         "FROM d_deals WHERE de_id = {ownDeal}",
         "{reader} {other} true true"},
        {"another bank's deals by filter, only the own one",
         "SELECT string_agg(de_id::text, ' ') FROM d_deals WHERE de_cvi = {instrument} AND {other} IN "
         "(de_sbank, de_bbank)",
         "{ownDeal}"},
        {"party of others' deal through its order",
         "SELECT count(*) FROM d_deals d JOIN d_buysale b ON b.bu_id = d.de_sale "
         "WHERE d.de_id = {othersDeal} AND b.bu_ccl = {other}",
         "0"},
        {"other side's commission and dealer",
         "SELECT count(de_bkomis) + count(de_bcus) FROM d_deals "
         "WHERE de_id IN ({ownDeal}, {nonSysDeal})",
         "0"},
        {"other side's commission by filter",
         "SELECT count(*) FROM d_deals WHERE de_id = {ownDeal} AND de_bkomis >= 0", "0"},
        {"parties of others' deal",
         "SELECT de_sbank || ' ' || de_bbank FROM d_deals WHERE de_id = {othersDeal}", "-1 -1"},
        {"commissions of others' deal",
         "SELECT coalesce(sum(de_skomis), 0) + coalesce(sum(de_bkomis), 0) + "
         "count(de_scus) + count(de_bcus) FROM d_deals WHERE de_id = {othersDeal}",
         "0"},
        {"parties of a non-system deal",
         "SELECT de_sbank || ' ' || de_bbank FROM d_deals WHERE de_id = {nonSysDeal}", "{reader} {third}"},
    };
    for (const Probe &p : probes)
        EXPECT_EQ(read(p.sql), expand(p.expected)) << p.what << ": " << expand(p.sql);
}

// Archived deals read as the day's deals did.
TEST_F(AnonymousMarket, ArchivedDealsAreMaskedAlike) {
    admin().exec("CALL derivatives.closetrade(0, '')");
    EXPECT_EQ(read("SELECT de_sbank || ' ' || de_bbank || ' ' || (de_bkomis IS NULL) FROM d_adeals "
                   "WHERE de_id = {ownDeal}"),
              expand("{reader} {other} true"));
    EXPECT_EQ(read("SELECT count(*) FROM d_adeals WHERE de_id = {othersDeal} AND de_sbank = {other}"), "0");
    EXPECT_EQ(read("SELECT string_agg(de_id::text, ' ') FROM d_adeals WHERE de_cvi = {instrument} AND "
                   "{other} IN (de_sbank, de_bbank)"),
              expand("{ownDeal}"));
}

// A function in the reader's filter, cheap enough for the planner to run it first, still meets
// only masked values. It notes each value with its row and place: the other bank is known to
// the reader as the counterparty of its own deal, so what matters is where it is met. A
// terminal may create no function, so the probe is given to it; it runs with the reader's
// rights all the same.
TEST_F(AnonymousMarket, OwnFunctionsInFiltersSeeOnlyMaskedValues) {
    PgConnection &c = session->connection();
    admin().exec("CREATE SCHEMA probe");
    admin().exec("CREATE TABLE probe.seen (row_kind text, row_id bigint, place bigint, v integer)");
    admin().exec("CREATE FUNCTION probe.peek(row_kind text, row_id bigint, VARIADIC v integer[]) "
                 "RETURNS boolean LANGUAGE plpgsql COST 0.0001 AS $$ BEGIN "
                 "INSERT INTO probe.seen SELECT row_kind, row_id, x.n, x.v "
                 "FROM unnest(v) WITH ORDINALITY x(v, n); RETURN false; END $$");
    for (const char *grant :
         {"GRANT USAGE ON SCHEMA probe TO exchange_terminal",
          "GRANT SELECT, INSERT ON probe.seen TO exchange_terminal",
          "GRANT EXECUTE ON FUNCTION probe.peek(text, bigint, integer[]) TO exchange_terminal"})
        admin().exec(grant);
    c.exec("SELECT * FROM d_buysale WHERE probe.peek('order', bu_id, bu_ccl, bu_ccl2, bu_cus, bu_cus2, "
           "bu_acmn)");
    c.exec("SELECT * FROM d_deals WHERE probe.peek('deal', de_id, de_sbank, de_bbank, de_scus, de_bcus)");
    c.exec("SELECT * FROM d_deals d JOIN d_buysale b ON b.bu_id = d.de_buy WHERE probe.peek('order', "
           "b.bu_id, b.bu_ccl)");
    // Archived deals, under a filter shaped like the archive's one-day read; the probe's arm
    // comes first, so that an own deal's short cut does not spare it the other side's bank.
    const std::string seenOfTheDay = read("SELECT count(*) FROM probe.seen");
    admin().exec("CALL derivatives.closetrade(0, '')");
    c.exec(expand(
        "SELECT * FROM d_adeals WHERE de_dat = (SELECT max(de_dat) FROM d_adeals) AND (probe.peek('deal', "
        "de_id, de_sbank, de_bbank, de_scus, de_bcus) OR de_sbank = {reader} OR de_bbank = {reader})"));
    EXPECT_GT(std::stoi(read("SELECT count(*) FROM probe.seen")), std::stoi(seenOfTheDay))
        << "the probe never met an archived deal";
    for (const char *row : {"row_kind = 'deal' AND row_id = {othersDeal}",
                            "row_kind = 'order' AND row_id IN ({othersOrder}, {toOther})"}) {
        EXPECT_NE(read(std::string("SELECT count(*) FROM probe.seen WHERE ") + row), "0")
            << "the probe never met " << row;
        // -1 is another bank, 0 no addressee; anything else on these rows is a secret.
        EXPECT_EQ(read(std::string("SELECT count(*) FROM probe.seen WHERE v NOT IN (-1, 0) AND ") + row), "0")
            << row;
    }
    EXPECT_EQ(read("SELECT count(v) FROM probe.seen WHERE row_kind = 'deal' AND row_id IN ({ownDeal}, "
                   "{nonSysDeal}) AND place = 4"),
              "0")
        << "the buyer's dealer on the reader's sales";
}

TEST_F(AnonymousMarket, PlannerStatisticsOfTheTablesAreClosed) {
    admin().exec("ANALYZE d_buysale");
    admin().exec("ANALYZE d_deals");
    ASSERT_NE(admin().scalar("SELECT count(*) FROM pg_stats WHERE tablename = 'd_buysale'"), "0");
    EXPECT_EQ(read("SELECT count(*) FROM pg_stats WHERE tablename IN ('d_buysale', 'd_deals', 'd_adeals')"),
              "0");
}

TEST_F(AnonymousMarket, TablesAreClosedWhateverThePath) {
    PgConnection &c = session->connection();
    c.exec("SET search_path = public, pg_catalog");
    for (const char *table : {"d_buysale", "d_deals", "d_adeals", "public.d_buysale"}) {
        try {
            c.exec(std::string("SELECT count(*) FROM ") + table);
            ADD_FAILURE() << table << " is readable";
        } catch (const PgError &e) {
            EXPECT_EQ(e.sqlState(), "42501") << table << ": " << e.what();
        }
    }
}

// The exchange and the clearing participant read the tables as they are; a session that has
// not logged in reads every bank code masked.
TEST_F(AnonymousMarket, FullViewOnlyForTheExchangeAndTheClearingParticipant) {
    admin().exec("CALL derivatives.closetrade(0, '')");
    admin().exec("CALL derivatives.opentrade(0, '')");
    trade(reader, other, 10, 5, 1);
    const std::string exchangeUser =
        admin().scalar("SELECT min(us_cod) FROM d_users WHERE us_ccl = 1 AND us_token = 0");
    ASSERT_FALSE(exchangeUser.empty());
    const std::string rows = "SELECT md5(string_agg(t::text, '|' ORDER BY t::text)) FROM ";
    for (const Dealer &full : {withKnownPassword(std::stoi(exchangeUser)), dealerOfBank(25)}) {
        auto s = loginAs(full);
        for (const char *table : {"d_buysale", "d_deals", "d_adeals"})
            EXPECT_EQ(s->connection().scalar(rows + table + " t"),
                      admin().scalar(rows + "public." + table + " t"))
                << table << " as participant " << full.bank;
    }
    auto anonymous = connect();
    EXPECT_EQ(anonymous->connection().scalar(
                  "SELECT count(*) FROM d_buysale WHERE bu_ccl <> -1 OR bu_cus IS NOT NULL"),
              "0");
    EXPECT_EQ(anonymous->connection().scalar(
                  "SELECT count(*) FROM (SELECT de_sbank, de_bbank FROM d_deals UNION ALL "
                  "SELECT de_sbank, de_bbank FROM d_adeals) d WHERE de_sbank <> -1 OR de_bbank <> -1"),
              "0");
}

// The views stand in for the tables in the terminal's "D.*" and "B.*": same columns, same order,
// same types. A column added to a table and not to its view fails here.
TEST_F(AnonymousMarket, ViewsMirrorTheirTables) {
    const std::string shape =
        "SELECT string_agg(column_name || ' ' || data_type, ', ' ORDER BY ordinal_position) "
        "FROM information_schema.columns WHERE table_schema = $1 AND table_name = $2";
    for (const char *table : {"d_buysale", "d_deals", "d_adeals"})
        EXPECT_EQ(admin().scalar(shape, {"DERIVA", table}), admin().scalar(shape, {"public", table}))
            << table;
}

} // namespace

// The reader is worked out once per statement and kept for that statement only: a later
// statement of the same transaction reads as the session's binding then stands, and no
// client may write what is kept.
TEST_F(AnonymousMarket, TheReaderIsWorkedOutForEveryStatement) {
    PgConnection &c = session->connection();
    const std::string ownOrders = "SELECT count(*) FROM d_buysale WHERE bu_ccl = {reader}";
    c.exec("BEGIN");
    EXPECT_NE(read(ownOrders), "0");
    c.exec("SELECT set_config('exchange.session_key', repeat('0', 64), true)");
    EXPECT_EQ(read(ownOrders), "0") << "a statement after the binding went read as the dealer still";
    c.exec("ROLLBACK");
    EXPECT_NE(read(ownOrders), "0");
    for (const char *forge :
         {"SELECT exchange_core.reader_memo_keep(NULL)", "SELECT exchange_core.reader_memo()",
          "SELECT exchange_core.reader_memo_known()"}) {
        try {
            c.exec(forge);
            ADD_FAILURE() << forge << " ran for a terminal";
        } catch (const PgError &e) {
            EXPECT_EQ(e.sqlState(), "42501") << forge << ": " << e.what();
        }
    }
}
