// A participant's session used against the market, as a hostile bank would with psql and the
// terminal role's password: whatever it does, the other banks' orders are saved at once and
// their crossing orders make their deals.

#include "pgerror.h"
#include "serverfixture.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

class HostileMarket : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        fundAllAccounts();
        instruments = {addInstrument(usdUzs7()), addInstrument(usdUzs7())};
        hostileDealer = dealer(2);
        hostile = loginAs(hostileDealer);
        for (int i = 0; i < 2; ++i) {
            honest.push_back(loginAs(dealer(i)));
            // A save or a matching call that waited for another session's locks for a second
            // fails here instead of waiting: "fast" as the lock manager sees it.
            honest.back()->connection().exec("SET lock_timeout = '1s'");
        }
    }
    void TearDown() override {
        honest.clear();
        hostile.reset();
        ServerTest::TearDown();
    }

    // Two honest banks cross on every instrument, each saving and then matching as the
    // terminal does; every save is accepted and every pair makes its deal.
    void honestBanksTrade(double swap) {
        for (int instrument : instruments) {
            const std::string before = dealsOf(instrument);
            for (int side : {1, 0}) {
                const CallResult saved =
                    honest[side]->addBs(order(dealer(side), instrument, side, 100, swap));
                EXPECT_GT(saved.res, 0) << saved.resStr;
                const CallResult matched = honest[side]->doDeal();
                EXPECT_GE(matched.res, 0) << matched.resStr;
            }
            EXPECT_EQ(std::stoi(dealsOf(instrument)), std::stoi(before) + 1) << "instrument " << instrument;
        }
    }

    std::string dealsOf(int instrument) {
        return admin().scalar("SELECT count(*) FROM d_deals WHERE de_cvi = $1", {std::to_string(instrument)});
    }

    // Runs the attack over and over in a session of its own while the honest banks trade;
    // at the end the attacker's statement in progress, if any, is canceled.
    void tradeUnder(const std::function<void(PgConnection &)> &attack) {
        std::atomic<bool> stop{false};
        std::atomic<int> rounds{0};
        std::atomic<bool> done{false};
        PgConnection &c = hostile->connection();
        std::thread attacker([&] {
            while (!stop) {
                try {
                    attack(c);
                } catch (const PgError &) {
                }
                try {
                    c.exec("ROLLBACK");
                } catch (const PgError &) {
                }
                ++rounds;
            }
            done = true;
        });
        // The first attack under way (or over) before the honest banks start.
        const std::string pid = std::to_string(c.backendPid());
        for (int i = 0;
             i < 100 && rounds == 0 &&
             admin().scalar("SELECT state FROM pg_stat_activity WHERE pid = $1", {pid}) != "active";
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (double swap : {10.0, 11.0, 12.0})
            honestBanksTrade(swap);
        stop = true;
        // A cancel that comes between two statements meets nothing; sent until the loop ends.
        while (!done) {
            admin().exec("SELECT pg_cancel_backend($1)", {std::to_string(c.backendPid())});
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        attacker.join();
    }

    std::vector<int> instruments;
    Dealer hostileDealer;
    std::unique_ptr<TradingSession> hostile;
    std::vector<std::unique_ptr<TradingSession>> honest;
};

// What a client can send to keep the market's locks past its own call. The hostile bank has
// orders of its own in the book, so its matching call has work to do.
struct HoldingAttempt {
    const char *name;
    std::function<void(PgConnection &)> send;
};

void PrintTo(const HoldingAttempt &a, std::ostream *os) {
    *os << a.name;
}

const HoldingAttempt kHoldingAttempts[] = {
    {"OneQueryStringAsPsqlSendsIt",
     [](PgConnection &c) {
         c.execScript("BEGIN; CALL dpk_deals.dodeal(0, ''); CALL derivatives.refilldzrg(0, ''); "
                      "SELECT pg_sleep(14); COMMIT;");
     }},
    {"StatementByStatement",
     [](PgConnection &c) {
         c.exec("BEGIN");
         c.exec("CALL dpk_deals.dodeal($1, $2)", {"0", ""});
         c.exec("CALL derivatives.refilldzrg($1, $2)", {"0", ""});
         c.exec("SELECT pg_sleep(14)");
         c.exec("COMMIT");
     }},
    {"TwoCallsInOneImplicitTransaction",
     [](PgConnection &c) { c.execScript("CALL dpk_deals.dodeal(0, ''); SELECT pg_sleep(14)"); }},
    {"TheWorkOfTheCallsDirectly",
     [](PgConnection &c) {
         c.execScript("BEGIN; CALL dpk_deals.dodeal_txn(0, ''); CALL derivatives.refilldzrg_txn(0, ''); "
                      "SELECT pg_sleep(14); COMMIT;");
     }},
    {"ABlockThatCommitsBeforeTheWork",
     [](PgConnection &c) {
         c.execScript("DO $$DECLARE r numeric := 0; s text := ''; BEGIN COMMIT; "
                      "CALL dpk_deals.dodeal_txn(r, s); PERFORM pg_sleep(14); END$$");
     }},
};

class HoldTheMatcher : public HostileMarket, public testing::WithParamInterface<HoldingAttempt> {};

TEST_P(HoldTheMatcher, TheOtherBanksTradeOn) {
    // The attacker's own crossing pair on the first instrument, left to its matching call.
    const Dealer partner = addDealer(dealer(3).bank);
    ASSERT_GT(hostile->addBs(order(hostileDealer, instruments[0], 1, 100, 5)).res, 0);
    ASSERT_GT(loginAs(partner)->addBs(order(partner, instruments[0], 0, 100, 5)).res, 0);
    tradeUnder(GetParam().send);
}

INSTANTIATE_TEST_SUITE_P(HostileMarket, HoldTheMatcher, testing::ValuesIn(kHoldingAttempts),
                         [](const testing::TestParamInfo<HoldingAttempt> &info) {
                             return std::string(info.param.name);
                         });

// The work of each trading call, reached in a transaction of the caller's, refuses in
// Russian before it locks anything, and stores nothing.
TEST_F(HostileMarket, TheWorkOfATradingCallRefusesACallersTransaction) {
    PgConnection &c = hostile->connection();
    OrderArgs o = order(hostileDealer, instruments[0], 1, 100, 5);
    PgParams addbs = o.binds();
    addbs.emplace_back("0");
    addbs.emplace_back("");
    const std::pair<std::string, PgParams> calls[] = {
        {"CALL derivatives.addbs_txn($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14)", addbs},
        {"CALL dpk_deals.dodeal_txn($1, $2)", {"0", ""}},
        {"CALL derivatives.refilldzrg_txn($1, $2)", {"0", ""}},
        {"CALL derivatives.pr_recall_txn($1, $2, $3)", {"1", "0", ""}},
    };
    for (const auto &[sql, params] : calls) {
        SCOPED_TRACE(sql);
        c.exec("BEGIN");
        const PgResult r = c.exec(sql, params);
        EXPECT_EQ(r.integer(0, "res"), -15);
        EXPECT_NE(r.text(0, "resstr").find("вне транзакции"), std::string::npos) << r.text(0, "resstr");
        EXPECT_EQ(admin().scalar("SELECT count(*) FROM pg_locks WHERE pid = $1 AND locktype = 'advisory'",
                                 {std::to_string(c.backendPid())}),
                  "0");
        c.exec("ROLLBACK");
    }
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM d_buysale WHERE bu_ccl = $1",
                             {std::to_string(hostileDealer.bank)}),
              admin().scalar("SELECT count(*) FROM d_buysale WHERE bu_ccl = $1 AND bu_cvi NOT IN ($2, $3)",
                             {std::to_string(hostileDealer.bank), std::to_string(instruments[0]),
                              std::to_string(instruments[1])}));
    honestBanksTrade(10);
}

// The terminal's own way stays open: each call in autocommit, sent whole and then, from the
// second time on, as a prepared statement, the out parameters read from the result row.
TEST_F(HostileMarket, TheTerminalsPreparedCallsStillWork) {
    PgConnection &c = hostile->connection();
    c.prepare("matching", "CALL dpk_deals.dodeal($1, $2)", 2);
    for (int i = 0; i < 3; ++i) {
        const PgResult r = c.execPrepared("matching", {"0", ""});
        EXPECT_GE(r.integer(0, "res"), 0) << r.text(0, "resstr");
    }
    honestBanksTrade(10);
}

// Rates that are no rates: refused in Russian, never stored as 0.0000 nor computed into NaN.
// The other banks trade on.
TEST_F(HostileMarket, RatesOfNothingAreRefused) {
    for (const char *base : {"1e-9", "0.00004", "-0.00004"}) {
        OrderArgs o = order(hostileDealer, instruments[0], 1, 100, 5);
        PgParams binds = o.binds();
        binds[11] = base;
        const CallResult r = hostile->addBs(binds);
        EXPECT_EQ(r.res, -7) << base << ": " << r.resStr;
        EXPECT_NE(r.resStr.find("Базовый курс"), std::string::npos) << r.resStr;
    }
    const std::string inst = std::to_string(instruments[0]);
    for (const std::string &call : {"dpk_calc.calcfinbybasecourse(" + inst + ", 'NaN')",
                                    "dpk_calc.calcfinbybasecourse(" + inst + ", 'Infinity')",
                                    "dpk_calc.calcfinbybasecourse(" + inst + ", '-Infinity')",
                                    "dpk_calc.calcfinbybasecourse(" + inst + ", 1e-9)",
                                    "dpk_calc.calcfincoursebyday(" + inst + ", 'Infinity')",
                                    "dpk_calc.calcfincoursebyday(" + inst + ", 'NaN')"}) {
        try {
            ADD_FAILURE() << call << " gave " << hostile->connection().scalar("SELECT " + call);
        } catch (const PgError &e) {
            EXPECT_EQ(e.sqlState(), "22023") << call << ": " << e.what();
            EXPECT_TRUE(std::string(e.what()).find("курс") != std::string::npos ||
                        std::string(e.what()).find("Срок") != std::string::npos)
                << e.what();
        }
    }
    EXPECT_NE(hostile->connection().scalar("SELECT dpk_calc.calcfinbybasecourse(" + inst + ", 0.0001)"), "");
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM d_buysale WHERE bu_basekurs <= 0"), "0");
    honestBanksTrade(10);
}

// An administrator corrects the open day's USD rate while orders reserved at the old one wait
// in two books. The correction re-reserves them: a buy/sell order whose bank has no free UZS
// left cannot follow a raise and is withdrawn, with the reason in its own bank's protocol
// only; after a lowering it keeps its place and the surplus goes back to its bank. Every
// other pair of both books makes its deal at the corrected rate, and no matching call reports
// anything of another bank.
struct RateCorrection {
    const char *name;
    const char *change; // added to the day's USD rate
    bool shortOrderWithdrawn;
};

void PrintTo(const RateCorrection &c, std::ostream *os) {
    *os << c.name;
}

class CorrectedRate : public HostileMarket, public testing::WithParamInterface<RateCorrection> {};

TEST_P(CorrectedRate, EveryBookKeepsTrading) {
    const Dealer seller = dealer(0);
    const Dealer covered = dealer(1);
    const Dealer shortOne = dealer(3);
    auto shortSession = loginAs(shortOne);
    // Its orders of the demo day would be re-reserved first and, withdrawn, free its money.
    const PgResult open = admin().exec("SELECT bu_id FROM d_buysale WHERE bu_ccl = $1 AND bu_sp IN (1, 3, 5)",
                                       {std::to_string(shortOne.bank)});
    for (int r = 0; r < open.rows(); ++r)
        ASSERT_GT(shortSession->recall(open.integer(r, "bu_id")).res, 0);
    // Earliest in the first book: the bank that will have nothing left to add.
    const CallResult first = shortSession->addBs(order(shortOne, instruments[0], 0, 100, 10));
    ASSERT_GT(first.res, 0) << first.resStr;
    for (int instrument : instruments)
        ASSERT_GT(honest[1]->addBs(order(covered, instrument, 0, 100, 10)).res, 0);
    setAvailable(shortOne.bank, kUzs, "0");
    // A book of another currency, its pair crossed before the correction and matched after it.
    const int eurUzs = addInstrument(std::stoi(admin().scalar(
        "SELECT min(in_id) FROM d_inst WHERE in_baseactive <> $1 AND in_payactive = $2 AND in_del = 1",
        {std::to_string(kUsd), std::to_string(kUzs)})));
    ASSERT_GT(honest[1]->addBs(order(covered, eurUzs, 0, 100, 10)).res, 0);

    const std::string usd =
        admin().scalar("SELECT dk_kurs FROM d_daykurs JOIN tb_days ON da_torgnum = dk_torgnum AND da_pr = 1 "
                       "WHERE dk_vip = 2");
    admin().exec("UPDATE d_daykurs SET dk_kurs = dk_kurs + $1::numeric FROM tb_days "
                 "WHERE da_torgnum = dk_torgnum AND da_pr = 1 AND dk_vip = 2",
                 {GetParam().change});
    const std::string cross =
        admin().scalar("SELECT round(($1::numeric + $2::numeric) / 1, 4)::text", {usd, GetParam().change});

    for (int instrument : instruments) {
        ASSERT_GT(honest[0]->addBs(order(seller, instrument, 1, 100, 10)).res, 0);
        for (TradingSession *caller : {honest[0].get(), hostile.get(), shortSession.get()}) {
            const CallResult matched = caller->doDeal();
            EXPECT_GE(matched.res, 0) << matched.resStr;
            EXPECT_EQ(matched.resStr, "") << "nothing of another bank";
        }
        EXPECT_EQ(dealsOf(instrument), "1") << "instrument " << instrument;
    }
    ASSERT_GT(honest[0]->addBs(order(seller, eurUzs, 1, 100, 10)).res, 0);
    const CallResult eurMatched = hostile->doDeal();
    EXPECT_GE(eurMatched.res, 0) << eurMatched.resStr;
    EXPECT_EQ(dealsOf(eurUzs), "1");
    EXPECT_EQ(admin().scalar("SELECT string_agg(DISTINCT de_costbeg::numeric(18, 4)::text, ' ') FROM d_deals "
                             "WHERE de_cvi IN ($1, $2)",
                             {std::to_string(instruments[0]), std::to_string(instruments[1])}),
              cross)
        << "deals settle at the corrected rate";
    EXPECT_EQ(orderField(first.res, "bu_sp"), GetParam().shortOrderWithdrawn ? "4" : "2");
    EXPECT_EQ(
        admin().scalar("SELECT de_bbank FROM d_deals WHERE de_cvi = $1", {std::to_string(instruments[0])}),
        std::to_string(GetParam().shortOrderWithdrawn ? covered.bank : shortOne.bank));
    const std::string reasons = admin().scalar(
        "SELECT string_agg(pr_ccl || ': ' || pr_resstr, '; ') FROM d_prot WHERE pr_buid = $1 AND pr_type = 5",
        {std::to_string(first.res)});
    if (GetParam().shortOrderWithdrawn) {
        EXPECT_EQ(reasons.rfind(std::to_string(shortOne.bank) + ": Заявка снята биржей", 0), 0u) << reasons;
        EXPECT_NE(available(shortOne.bank, kUzs), "0.0000") << "its reservation came back";
    } else {
        EXPECT_EQ(reasons, "");
    }
}

INSTANTIATE_TEST_SUITE_P(HostileMarket, CorrectedRate,
                         testing::Values(RateCorrection{"RaisedByOneSum", "1", true},
                                         RateCorrection{"LoweredByOneSum", "-1", false}),
                         [](const testing::TestParamInfo<RateCorrection> &info) {
                             return std::string(info.param.name);
                         });

// Whatever else leaves a waiting order's reservation short of its next fill, here a commission
// raised mid-day, matching withdraws that order alone and goes on with the book.
TEST_F(HostileMarket, MatchingWithdrawsOnlyAnOrderItsReservationNoLongerCovers) {
    const Dealer seller = dealer(0);
    const Dealer early = dealer(1);
    const Dealer late = dealer(3);
    auto lateSession = loginAs(late);
    const CallResult reservedBefore = honest[1]->addBs(order(early, instruments[0], 0, 100, 10));
    ASSERT_GT(reservedBefore.res, 0) << reservedBefore.resStr;
    admin().exec("UPDATE d_komiss SET ko_proc = ko_proc * 2 + 0.01 WHERE ko_del = 1");
    ASSERT_GT(lateSession->addBs(order(late, instruments[0], 0, 100, 10)).res, 0);
    const std::string earlyUzs = available(early.bank, kUzs);

    honestBanksTrade(10);
    ASSERT_GT(honest[0]->addBs(order(seller, instruments[0], 1, 100, 10)).res, 0);
    const CallResult matched = hostile->doDeal();
    EXPECT_GE(matched.res, 0) << matched.resStr;
    EXPECT_EQ(matched.resStr, "") << "nothing of another bank";

    EXPECT_EQ(orderField(reservedBefore.res, "bu_sp"), "4");
    EXPECT_GT(std::stod(available(early.bank, kUzs)), std::stod(earlyUzs)) << "its reservation came back";
    EXPECT_EQ(admin().scalar("SELECT count(*) FROM d_deals d JOIN d_buysale b ON b.bu_id = d.de_buy "
                             "WHERE d.de_cvi = $1 AND b.bu_ccl = $2",
                             {std::to_string(instruments[0]), std::to_string(late.bank)}),
              "1");
}

// A matching run that fails all the same (here a movement refused by the database, named as
// the money guard names it) tells the caller, whoever it is, only that matching failed; what
// failed, with the account it names, goes to the protocol, which only the exchange reads.
TEST_F(HostileMarket, AFailedMatchingRunNamesNothingOfAnotherBank) {
    const Dealer seller = dealer(0);
    const std::string account =
        admin().scalar("SELECT ac_id FROM d_accmn WHERE ac_ucl = $1 AND ac_vip = 2 AND ac_type = 7",
                       {std::to_string(seller.bank)});
    admin().exec("CREATE FUNCTION refuse_movement() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
                 "RAISE EXCEPTION 'account % would go below zero', NEW.ac_id; END$$");
    admin().exec("CREATE TRIGGER refuse_movement BEFORE UPDATE ON d_accmn FOR EACH ROW WHEN (NEW.ac_id = " +
                 account + " AND OLD.ac_fct IS DISTINCT FROM NEW.ac_fct) EXECUTE FUNCTION refuse_movement()");
    ASSERT_GT(honest[0]->addBs(order(seller, instruments[0], 1, 100, 10)).res, 0);
    ASSERT_GT(honest[1]->addBs(order(dealer(1), instruments[0], 0, 100, 10)).res, 0);

    const CallResult matched = hostile->doDeal();
    EXPECT_EQ(matched.res, -99);
    EXPECT_EQ(matched.resStr.find("account"), std::string::npos) << matched.resStr;
    EXPECT_EQ(matched.resStr.find(account), std::string::npos) << matched.resStr;
    EXPECT_NE(matched.resStr.find("Ошибка сервера при сведении заявок"), std::string::npos) << matched.resStr;
    EXPECT_NE(
        admin().scalar("SELECT count(*) FROM d_prot WHERE pr_type = 7 AND pr_res = -99 AND pr_resstr LIKE $1",
                       {"%account " + account + "%"}),
        "0");
    admin().exec("DROP TRIGGER refuse_movement ON d_accmn");
}

} // namespace
