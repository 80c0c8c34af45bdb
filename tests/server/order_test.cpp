#include "serverfixture.h"

#include <functional>

namespace {

// Orders, reservations and money: whatever a refused call must leave untouched.
std::string tradingState(PgConnection &admin) {
    return admin.scalar("SELECT md5(string_agg(t, '|' ORDER BY t)) FROM ("
                        "SELECT b::text AS t FROM d_buysale b UNION ALL SELECT r::text FROM d_bsreserve r "
                        "UNION ALL SELECT a::text FROM d_accmn a UNION ALL SELECT d::text FROM d_deals d) x");
}

class Orders : public DealerSessionTest {
protected:
    std::string commissionOn(const std::string &amount) {
        return admin().scalar("SELECT round($1::numeric * df_getkurs(2) * (SELECT ko_proc FROM d_komiss "
                              "WHERE ko_del = 1 ORDER BY ko_id LIMIT 1), 2)",
                              {amount});
    }
    std::string sum(const std::string &a, const std::string &b, const char *op = "-") {
        return admin().scalar("SELECT ($1::numeric " + std::string(op) + " $2::numeric)::numeric(18,4)::text",
                              {a, b});
    }
};

TEST_F(Orders, SellFirstIsStoredAndReservesAmountAndCommission) {
    const std::string usdBefore = available(me.bank, kUsd);
    const std::string uzsBefore = available(me.bank, kUzs);
    const std::string usdActual = actual(me.bank, kUsd);
    OrderArgs o = order(me, instrument, 1, 1000, 12.5);
    const CallResult r = session->addBs(o);
    ASSERT_GT(r.res, 0) << r.resStr;
    EXPECT_EQ(orderField(r.res, "bu_ccl"), std::to_string(me.bank));
    EXPECT_EQ(orderField(r.res, "bu_cus"), std::to_string(me.userCode));
    EXPECT_EQ(orderField(r.res, "bu_sp"), "1");
    EXPECT_EQ(orderField(r.res, "bu_osto"), orderField(r.res, "bu_kol"));
    EXPECT_EQ(orderField(r.res, "bu_kol::numeric(18,2)"), "1000.00");
    EXPECT_EQ(orderField(r.res, "bu_swap::numeric(18,2)"), "12.50");
    EXPECT_EQ(orderField(r.res, "bu_cost"), sum(orderField(r.res, "bu_basekurs"), "12.5", "+"));
    EXPECT_EQ(orderField(r.res, "(abs(extract(epoch FROM bu_time - localtimestamp)) < 60)"), "true");
    EXPECT_EQ(available(me.bank, kUsd), sum(usdBefore, "1000"));
    EXPECT_EQ(available(me.bank, kUzs), sum(uzsBefore, commissionOn("1000")));
    EXPECT_EQ(actual(me.bank, kUsd), usdActual) << "an order only reserves";
}

TEST_F(Orders, BuyFirstReservesTheQuoteCurrencyAtTheBaseRate) {
    const std::string uzsBefore = available(me.bank, kUzs);
    OrderArgs o = order(me, instrument, 0, 1000, 10);
    const CallResult r = session->addBs(o);
    ASSERT_GT(r.res, 0) << r.resStr;
    const std::string need =
        admin().scalar("SELECT ceil(1000 * $1::numeric * 100) / 100", {OrderArgs::fixed(o.baseK, 4)});
    EXPECT_EQ(available(me.bank, kUzs), sum(sum(uzsBefore, need), commissionOn("1000")));
}

TEST_F(Orders, FormulaPriceTakesTheServersFinalRate) {
    OrderArgs o = order(me, instrument, 1, 500, 0);
    o.costType = 2;
    const CallResult r = session->addBs(o);
    ASSERT_GT(r.res, 0) << r.resStr;
    const std::string expected =
        admin().scalar("SELECT dpk_calc.calcfinbybasecourse($1, $2)",
                       {std::to_string(instrument), orderField(r.res, "bu_basekurs")});
    EXPECT_EQ(orderField(r.res, "bu_cost"), expected);
    EXPECT_EQ(orderField(r.res, "bu_swap"), sum(expected, orderField(r.res, "bu_basekurs")));
}

TEST_F(Orders, NonCompetitiveOrderWaits) {
    OrderArgs o = order(me, instrument, 1, 500, 0);
    o.mark = 2;
    const CallResult r = session->addBs(o);
    ASSERT_GT(r.res, 0) << r.resStr;
    EXPECT_EQ(orderField(r.res, "bu_sp"), "5");
}

// The available position must cover the requirement exactly; one hundredth less refuses.
TEST_F(Orders, FundsBoundaryInTheBaseCurrency) {
    setAvailable(me.bank, kUsd, "1000.00");
    const CallResult tooMuch = session->addBs(order(me, instrument, 1, 1000.01, 5));
    EXPECT_LT(tooMuch.res, 0);
    const CallResult exact = session->addBs(order(me, instrument, 1, 1000, 5));
    EXPECT_GT(exact.res, 0) << exact.resStr;
    EXPECT_EQ(available(me.bank, kUsd), "0.0000");
    EXPECT_LT(session->addBs(order(me, instrument, 1, 0.01, 5)).res, 0) << "nothing left to reserve";
}

TEST_F(Orders, CommissionMustBeCoveredInUzs) {
    const std::string commission = commissionOn("1000");
    ASSERT_NE(commission, "0.00") << "the demo charges commission";
    setAvailable(me.bank, kUzs, sum(commission, "0.01"));
    EXPECT_LT(session->addBs(order(me, instrument, 1, 1000, 5)).res, 0);
    setAvailable(me.bank, kUzs, commission);
    const CallResult r = session->addBs(order(me, instrument, 1, 1000, 5));
    EXPECT_GT(r.res, 0) << r.resStr;
}

TEST_F(Orders, ParticipantWithoutCommissionNeedsNoUzs) {
    const Dealer free = dealerOfBank(25);
    ASSERT_EQ(free.bank, 25);
    setAvailable(25, kUzs, "0");
    auto freeSession = loginAs(free);
    const CallResult r = freeSession->addBs(order(free, instrument, 1, 1000, 5));
    EXPECT_GT(r.res, 0) << r.resStr;
    EXPECT_EQ(orderField(r.res, "coalesce(bu_comiss, 0)::numeric(18,2)"), "0.00");
}

// One refused order per case; every case starts from the same valid sell-first order.
struct Refusal {
    const char *name;
    std::function<void(PgParams &, const Dealer &me, const Dealer &other)> change;
    // Run as superuser before the call: puts the exchange into the refusing state.
    std::function<void(PgConnection &admin, int instrument, const Dealer &other)> setup = {};
};

enum Field { kCcl, kCus, kCcl2, kCvi, kBuySale, kType, kMark, kCostType, kSwap, kPart, kKol, kBaseK };

auto set(Field field, std::optional<std::string> value) {
    return [field, value](PgParams &p, const Dealer &, const Dealer &) { p[field] = value; };
}

void PrintTo(const Refusal &r, std::ostream *os) {
    *os << r.name;
}

class RefusedOrders : public Orders, public testing::WithParamInterface<Refusal> {};

TEST_P(RefusedOrders, ReturnNegativeResAndStoreNothing) {
    if (GetParam().setup)
        GetParam().setup(admin(), instrument, dealer(1));
    PgParams params = order(me, instrument, 1, 1000, 5).binds();
    GetParam().change(params, me, dealer(1));
    const std::string before = tradingState(admin());
    const CallResult r = session->addBs(params);
    EXPECT_LT(r.res, 0);
    EXPECT_FALSE(r.resStr.empty());
    EXPECT_EQ(tradingState(admin()), before);
}

INSTANTIATE_TEST_SUITE_P(Orders, RefusedOrders,
                         testing::Values(Refusal{"OtherBanksName",
                                                 [](PgParams &p, const Dealer &, const Dealer &other) {
                                                     p[kCcl] = std::to_string(other.bank);
                                                 }},
                                         Refusal{"OtherDealersName",
                                                 [](PgParams &p, const Dealer &, const Dealer &other) {
                                                     p[kCus] = std::to_string(other.userCode);
                                                 }},
                                         Refusal{"OtherBankAndDealer",
                                                 [](PgParams &p, const Dealer &, const Dealer &other) {
                                                     p[kCcl] = std::to_string(other.bank);
                                                     p[kCus] = std::to_string(other.userCode);
                                                 }},
                                         Refusal{"NullBank", set(kCcl, std::nullopt)},
                                         Refusal{"NullDealer", set(kCus, std::nullopt)},
                                         Refusal{"NullInstrument", set(kCvi, std::nullopt)},
                                         Refusal{"NullDirection", set(kBuySale, std::nullopt)},
                                         Refusal{"NullType", set(kType, std::nullopt)},
                                         Refusal{"NullMark", set(kMark, std::nullopt)},
                                         Refusal{"NullPriceKind", set(kCostType, std::nullopt)},
                                         Refusal{"NullSwap", set(kSwap, std::nullopt)},
                                         Refusal{"NullFill", set(kPart, std::nullopt)},
                                         Refusal{"NullAmount", set(kKol, std::nullopt)},
                                         Refusal{"NullBaseRate", set(kBaseK, std::nullopt)},
                                         Refusal{"ZeroAmount", set(kKol, "0")},
                                         Refusal{"NegativeAmount", set(kKol, "-1000")},
                                         Refusal{"AbsurdAmount", set(kKol, "1e15")},
                                         Refusal{"HugeExponentAmount", set(kKol, "1e300")},
                                         Refusal{"AmountNotANumber", set(kKol, "abc")},
                                         Refusal{"AmountNaN", set(kKol, "NaN")},
                                         Refusal{"AmountInfinity", set(kKol, "Infinity")},
                                         Refusal{"UnknownInstrument", set(kCvi, "99999")},
                                         Refusal{"NegativeInstrument", set(kCvi, "-1")},
                                         Refusal{"DirectionTwo", set(kBuySale, "2")},
                                         Refusal{"TypeThree", set(kType, "3")},
                                         Refusal{"MarkZero", set(kMark, "0")},
                                         Refusal{"PriceKindThree", set(kCostType, "3")},
                                         Refusal{"FillZero", set(kPart, "0")},
                                         Refusal{"FractionalCode", set(kBuySale, "0.5")},
                                         Refusal{"ZeroBaseRate", set(kBaseK, "0")},
                                         Refusal{"NegativeBaseRate", set(kBaseK, "-1")},
                                         Refusal{"AbsurdBaseRate", set(kBaseK, "1e12")},
                                         Refusal{"FinalRateNotPositive", set(kSwap, "-1e9")},
                                         Refusal{"FinalRateZero",
                                                 [](PgParams &p, const Dealer &, const Dealer &) {
                                                     p[kSwap] = "-" + *p[kBaseK];
                                                 }},
                                         Refusal{"SwapNotANumber", set(kSwap, "1;drop")},
                                         Refusal{"NonSystemToNobody", set(kType, "2")},
                                         Refusal{"NonSystemToItself",
                                                 [](PgParams &p, const Dealer &me, const Dealer &) {
                                                     p[kType] = "2";
                                                     p[kCcl2] = std::to_string(me.bank);
                                                 }},
                                         Refusal{"NonSystemToUnknownBank",
                                                 [](PgParams &p, const Dealer &, const Dealer &) {
                                                     p[kType] = "2";
                                                     p[kCcl2] = "9999";
                                                 }},
                                         Refusal{"NonSystemToSwitchedOffBank",
                                                 [](PgParams &p, const Dealer &, const Dealer &other) {
                                                     p[kType] = "2";
                                                     p[kCcl2] = std::to_string(other.bank);
                                                 },
                                                 [](PgConnection &admin, int, const Dealer &other) {
                                                     admin.exec(
                                                         "UPDATE sp_uclnt SET ul_del = 0 WHERE ul_cod = $1",
                                                         {std::to_string(other.bank)});
                                                 }},
                                         Refusal{"NotEnoughFunds", set(kKol, "90000000000")},
                                         Refusal{"InstrumentBanned", set(kKol, "1000"),
                                                 [](PgConnection &admin, int instrument, const Dealer &) {
                                                     admin.exec(
                                                         "UPDATE d_inst SET in_zapret = 1 WHERE in_id = $1",
                                                         {std::to_string(instrument)});
                                                 }},
                                         Refusal{"InstrumentDeleted", set(kKol, "1000"),
                                                 [](PgConnection &admin, int instrument, const Dealer &) {
                                                     admin.exec(
                                                         "UPDATE d_inst SET in_del = 0 WHERE in_id = $1",
                                                         {std::to_string(instrument)});
                                                 }},
                                         Refusal{"DayClosed", set(kKol, "1000"),
                                                 [](PgConnection &admin, int, const Dealer &) {
                                                     admin.exec("UPDATE tb_days SET da_pr = 0");
                                                 }}),
                         [](const testing::TestParamInfo<Refusal> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
