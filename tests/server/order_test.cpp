/*
 * Exercises the order call addBs through a dealer's session. Accepted orders are checked in their
 * stored row and in what they take from the available positions; refused ones are checked by a
 * negative res, the exact reason text and an unchanged trading state. Orders fixes the USD rate
 * before each test, and sum does decimal arithmetic in the database so expected values come out in
 * numeric(18,4) text. Two parameterised suites cover buy-first reservation amounts and the
 * refusals, each refusal editing one or two binds of the same valid sell-first order.
 */
#include "serverfixture.h"

#include <functional>

namespace {

// Orders, reservations and money: whatever a refused call must leave untouched.
std::string tradingState(PgConnection &admin) {
    // Hashes the text of every row of the four tables, sorted, so any insert, update or delete
    // among them changes the value; two calls match only if none of those rows changed.
    return admin.scalar("SELECT md5(string_agg(t, '|' ORDER BY t)) FROM ("
                        "SELECT b::text AS t FROM d_buysale b UNION ALL SELECT r::text FROM d_bsreserve r "
                        "UNION ALL SELECT a::text FROM d_accmn a UNION ALL SELECT d::text FROM d_deals d) x");
}

// The session's USD rate is fixed at 12 500 UZS, so with the demo's commission of 0.0001
// an order of 1 000 USD costs 1 250.00 UZS of commission.
class Orders : public DealerSessionTest {
protected:
    void SetUp() override {
        DealerSessionTest::SetUp();
        if (IsSkipped())
            return;
        // Every expected amount in these tests rests on this rate of 12 500.
        fixRate(kUsd, "12500");
    }
    // Computes a op b as numeric rounded to four decimals and returns its text, so sum("5000",
    // "1000") gives "4000.0000"; the default op is subtraction, which the tests use for
    // before-minus-after.
    std::string sum(const std::string &a, const std::string &b, const char *op = "-") {
        return admin().scalar("SELECT ($1::numeric " + std::string(op) + " $2::numeric)::numeric(18,4)::text",
                              {a, b});
    }
};

TEST_F(Orders, SellFirstIsStoredAndReservesAmountAndCommission) {
    const std::string usdBefore = available(me.bank, kUsd);
    const std::string uzsBefore = available(me.bank, kUzs);
    const std::string usdActual = actual(me.bank, kUsd);
    // The fourth argument is the direction: 1 here is sell-first and 0 is buy-first below; 1 000
    // is the amount and 12.5 the points.
    OrderArgs o = order(me, instrument, 1, 1000, 12.5);
    const CallResult r = session->addBs(o);
    ASSERT_GT(r.res, 0) << r.resStr;
    EXPECT_EQ(orderField(r.res, "bu_ccl"), std::to_string(me.bank));
    EXPECT_EQ(orderField(r.res, "bu_cus"), std::to_string(me.userCode));
    EXPECT_EQ(orderField(r.res, "bu_sp"), "1");
    // A fresh order's bu_osto starts equal to its bu_kol.
    EXPECT_EQ(orderField(r.res, "bu_osto"), orderField(r.res, "bu_kol"));
    EXPECT_EQ(orderField(r.res, "bu_kol::numeric(18,2)"), "1000.00");
    EXPECT_EQ(orderField(r.res, "bu_swap::numeric(18,2)"), "12.50");
    // The stored price is the base rate plus the order's 12.5 points.
    EXPECT_EQ(orderField(r.res, "bu_cost"), sum(orderField(r.res, "bu_basekurs"), "12.5", "+"));
    // The order time must lie within a minute of the database's local time.
    EXPECT_EQ(orderField(r.res, "(abs(extract(epoch FROM bu_time - localtimestamp)) < 60)"), "true");
    // Available USD drops by the 1 000 sold, available UZS by the commission alone: 1 000 × 12 500
    // × 0.0001 = 1 250.00.
    EXPECT_EQ(available(me.bank, kUsd), sum(usdBefore, "1000"));
    EXPECT_EQ(available(me.bank, kUzs), sum(uzsBefore, "1250.00"));
    EXPECT_EQ(actual(me.bank, kUsd), usdActual) << "an order only reserves";
}

// A buy-first order reserves the quote currency for its amount at the higher of its own
// base rate and the cross rate (12 500), rounded up to the hundredth, plus the commission.
struct BuyFirstReservation {
    const char *name;
    // The order's own base rate; the reservation uses it only when it is above the cross rate.
    double baseK;
    double kol;
    // Expected drop in available UZS, in the four-decimal text sum returns.
    const char *reservedUzs;
};

// Lets gtest print the case by its name rather than as raw bytes.
void PrintTo(const BuyFirstReservation &c, std::ostream *os) {
    *os << c.name;
}

class BuyFirstReservations : public Orders, public testing::WithParamInterface<BuyFirstReservation> {};

TEST_P(BuyFirstReservations, ReserveTheQuoteCurrencyAndTheCommission) {
    const std::string uzsBefore = available(me.bank, kUzs);
    // Buy-first with 10 points; the expected sums show the points add nothing to the reservation.
    OrderArgs o = order(me, instrument, 0, GetParam().kol, 10);
    o.baseK = GetParam().baseK;
    const CallResult r = session->addBs(o);
    ASSERT_GT(r.res, 0) << r.resStr;
    // Before minus after is the amount reserved: AtTheCrossRate gives 1 000 × 12 500 + 1 250 = 12
    // 501 250, BaseAboveCross 1 000 × 12 600 + 1 250 = 12 601 250, and BaseBelowCross falls back
    // to 12 500 because the cross rate is the higher one.
    EXPECT_EQ(sum(uzsBefore, available(me.bank, kUzs)), GetParam().reservedUzs);
}

INSTANTIATE_TEST_SUITE_P(Orders, BuyFirstReservations,
                         testing::Values(BuyFirstReservation{"AtTheCrossRate", 12500, 1000, "12501250.0000"},
                                         BuyFirstReservation{"BaseAboveCross", 12600, 1000, "12601250.0000"},
                                         BuyFirstReservation{"BaseBelowCross", 12400, 1000, "12501250.0000"},
                                         // 0.37 * 12 500.5 = 4 625.185 is rounded up to 4 625.19;
                                         // the commission 0.37 * 1.25 = 0.4625 to 0.46
                                         BuyFirstReservation{"RoundedUp", 12500.5, 0.37, "4625.6500"}),
                         [](const testing::TestParamInfo<BuyFirstReservation> &info) {
                             // The case name becomes the test name's suffix, so each one must be
                             // unique and made of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

// USD/UZS over 7 days at 14 % (UZS, 365 days) against 5.25 % (USD, 360 days):
// 12 500 * (1 + 14 * 7 / 36 500) / (1 + 5.25 * 7 / 36 000) = 12 520.78.
TEST_F(Orders, FormulaPriceTakesTheFinalRateOfTheCrossRate) {
    // costType 2 asks for a formula price; with baseK 0 the stored base rate becomes the cross
    // rate 12 500.
    OrderArgs o = order(me, instrument, 1, 500, 0);
    o.costType = 2;
    o.baseK = 0;
    const CallResult r = session->addBs(o);
    ASSERT_GT(r.res, 0) << r.resStr;
    EXPECT_EQ(orderField(r.res, "bu_basekurs"), "12500.0000");
    EXPECT_EQ(orderField(r.res, "bu_cost"), "12520.7800");
    // The points are the difference 12 520.78 − 12 500.
    EXPECT_EQ(orderField(r.res, "bu_swap"), "20.7800");
}

TEST_F(Orders, NonCompetitiveOrderWaits) {
    OrderArgs o = order(me, instrument, 1, 500, 0);
    // Mark 2 is the non-competitive kind; it is stored with bu_sp 5, where the sell-first order is
    // stored with 1.
    o.mark = 2;
    const CallResult r = session->addBs(o);
    ASSERT_GT(r.res, 0) << r.resStr;
    EXPECT_EQ(orderField(r.res, "bu_sp"), "5");
}

// The available position must cover the requirement exactly; one hundredth less refuses.
TEST_F(Orders, FundsBoundaryInTheBaseCurrency) {
    setAvailable(me.bank, kUsd, "1000.00");
    // 1 000.01 is one hundredth more than the 1 000.00 available.
    const CallResult tooMuch = session->addBs(order(me, instrument, 1, 1000.01, 5));
    EXPECT_LT(tooMuch.res, 0);
    const CallResult exact = session->addBs(order(me, instrument, 1, 1000, 5));
    EXPECT_GT(exact.res, 0) << exact.resStr;
    // The exact order leaves nothing, so even 0.01 more is refused.
    EXPECT_EQ(available(me.bank, kUsd), "0.0000");
    EXPECT_LT(session->addBs(order(me, instrument, 1, 0.01, 5)).res, 0) << "nothing left to reserve";
}

TEST_F(Orders, CommissionMustBeCoveredInUzs) {
    const std::string commission = "1250.00";
    // sum subtracts by default, so this sets 1 249.99 UZS, one hundredth below the commission of a
    // 1 000 USD order.
    setAvailable(me.bank, kUzs, sum(commission, "0.01"));
    const CallResult refused = session->addBs(order(me, instrument, 1, 1000, 5));
    EXPECT_EQ(refused.res, -11);
    EXPECT_EQ(refused.resStr, "Недостаточно средств для подачи заявки по UZS");
    // With exactly the commission available the same order is accepted, so covering it to the
    // hundredth is enough.
    setAvailable(me.bank, kUzs, commission);
    const CallResult r = session->addBs(order(me, instrument, 1, 1000, 5));
    EXPECT_GT(r.res, 0) << r.resStr;
}

TEST_F(Orders, ParticipantWithoutCommissionNeedsNoUzs) {
    // Relies on bank 25's dealer; the assert stops the test if dealerOfBank returned a dealer of
    // another bank.
    const Dealer free = dealerOfBank(25);
    ASSERT_EQ(free.bank, 25);
    // With zero UZS, any commission due would refuse the order.
    setAvailable(25, kUzs, "0");
    auto freeSession = loginAs(free);
    const CallResult r = freeSession->addBs(order(free, instrument, 1, 1000, 5));
    EXPECT_GT(r.res, 0) << r.resStr;
    // coalesce lets a null commission and a zero one both read as 0.00.
    EXPECT_EQ(orderField(r.res, "coalesce(bu_comiss, 0)::numeric(18,2)"), "0.00");
}

// One refused order per case; every case starts from the same valid sell-first order and
// expects the reason the exchange gives for exactly that fault.
struct Refusal {
    // Case name, also the test name's suffix, so it must be unique.
    const char *name;
    // The reason expected in resStr, compared exactly.
    const char *text;
    // Edits the binds, given the session's dealer and a second dealer; it is called for every
    // case.
    std::function<void(PgParams &, const Dealer &me, const Dealer &other)> change;
    // Run as superuser before the call: puts the exchange into the refusing state.
    std::function<void(PgConnection &admin, int instrument, const Dealer &other)> setup = {};
};

// Indexes into the binds, so the order must match OrderArgs::binds: kSwap is index 8, kKol 10,
// kBaseK 11.
enum Field { kCcl, kCus, kCcl2, kCvi, kBuySale, kType, kMark, kCostType, kSwap, kPart, kKol, kBaseK };

// A change that rebinds one value; std::nullopt is sent as SQL NULL.
auto set(Field field, std::optional<std::string> value) {
    return [field, value](PgParams &p, const Dealer &, const Dealer &) { p[field] = value; };
}

// Sets two fixed values at once, as the addressed cases need type 2 and a counterparty together.
auto setBoth(Field a, std::string aValue, Field b, std::string bValue) {
    return [=](PgParams &p, const Dealer &, const Dealer &) {
        p[a] = aValue;
        p[b] = bValue;
    };
}

// A statement run as superuser; $1 is the order's instrument.
auto adminDoes(std::string sql) {
    // Always binds the instrument as $1, so each statement passed here must use $1.
    return [sql](PgConnection &admin, int instrument, const Dealer &) {
        admin.exec(sql, {std::to_string(instrument)});
    };
}

void PrintTo(const Refusal &r, std::ostream *os) {
    *os << r.name;
}

class RefusedOrders : public Orders, public testing::WithParamInterface<Refusal> {};

TEST_P(RefusedOrders, ReturnNegativeResTheReasonAndStoreNothing) {
    // The valid sell-first order's twelve text binds, which the case edits in place.
    PgParams params = order(me, instrument, 1, 1000, 5).binds();
    if (GetParam().setup)
        GetParam().setup(admin(), instrument, dealer(1));
    GetParam().change(params, me, dealer(1));
    // Taken after setup and the edit, right before the call, so only the call itself can change
    // it.
    const std::string before = tradingState(admin());
    const CallResult r = session->addBs(params);
    EXPECT_LT(r.res, 0);
    EXPECT_EQ(r.resStr, GetParam().text);
    // On refusal no order, reservation, position or deal row may change.
    EXPECT_EQ(tradingState(admin()), before);
}

constexpr const char *kNotOwnName = "Заявка подается не от имени пользователя сессии";
constexpr const char *kNoInstrument = "Инструмент не найден";
constexpr const char *kDirection = "Неверное направление заявки";
constexpr const char *kAmountNotPositive = "Сумма заявки должна быть положительной";
constexpr const char *kAmountAboveLimit = "Сумма заявки превышает предельную (100 000 000 000)";
constexpr const char *kAmountNotANumber = "Сумма заявки не является числом";
constexpr const char *kBaseNotPositive = "Базовый курс заявки должен быть положительным";
constexpr const char *kSwapAboveLimit = "Своп-пункты заявки по модулю превышают предельные (100 000 000)";
constexpr const char *kFinalNotPositive =
    "Неверная цена сделки СВОП: итоговый курс должен быть положительным";
constexpr const char *kNoCounterparty = "Контрагент внесистемной заявки не найден или отключен от торгов";

// Cases whose fault lies in setup still need a change, since it is always called; they rebind the
// amount to 1000, the amount the order already has. DayClosed mentions $1 only because adminDoes
// always binds it. FinalRateZero sets the points to minus the bound base rate, so base plus points
// is exactly zero.
INSTANTIATE_TEST_SUITE_P(
    Orders, RefusedOrders,
    testing::Values(Refusal{"OtherBanksName", kNotOwnName,
                            [](PgParams &p, const Dealer &, const Dealer &other) {
                                // Only the bank is another participant's; the dealer is still the
                                // session's own.
                                p[kCcl] = std::to_string(other.bank);
                            }},
                    Refusal{"OtherDealersName", kNotOwnName,
                            [](PgParams &p, const Dealer &, const Dealer &other) {
                                p[kCus] = std::to_string(other.userCode);
                            }},
                    Refusal{"OtherBankAndDealer", kNotOwnName,
                            [](PgParams &p, const Dealer &, const Dealer &other) {
                                p[kCcl] = std::to_string(other.bank);
                                p[kCus] = std::to_string(other.userCode);
                            }},
                    Refusal{"NullBank", kNotOwnName, set(kCcl, std::nullopt)},
                    Refusal{"NullDealer", kNotOwnName, set(kCus, std::nullopt)},
                    Refusal{"NullInstrument", kNoInstrument, set(kCvi, std::nullopt)},
                    Refusal{"UnknownInstrument", kNoInstrument, set(kCvi, "99999")},
                    Refusal{"NegativeInstrument", kNoInstrument, set(kCvi, "-1")},
                    Refusal{"InstrumentBanned", "Торги по инструменту запрещены", set(kKol, "1000"),
                            adminDoes("UPDATE d_inst SET in_zapret = 1 WHERE in_id = $1")},
                    Refusal{"InstrumentDeleted", "Инструмент исключен из торгов", set(kKol, "1000"),
                            adminDoes("UPDATE d_inst SET in_del = 0 WHERE in_id = $1")},
                    Refusal{"DayClosed", "Торги закрыты: нет открытого торгового дня", set(kKol, "1000"),
                            adminDoes("UPDATE tb_days SET da_pr = 0 WHERE da_pr = 1 AND $1::int > 0")},
                    Refusal{"NullDirection", kDirection, set(kBuySale, std::nullopt)},
                    Refusal{"DirectionTwo", kDirection, set(kBuySale, "2")},
                    Refusal{"FractionalCode", kDirection, set(kBuySale, "0.5")},
                    Refusal{"NullType", "Неверный вид заявки: нужна системная или внесистемная",
                            set(kType, std::nullopt)},
                    Refusal{"TypeThree", "Неверный вид заявки: нужна системная или внесистемная",
                            set(kType, "3")},
                    Refusal{"NullMark", "Неверный признак заявки: нужна конкурентная или неконкурентная",
                            set(kMark, std::nullopt)},
                    Refusal{"MarkZero", "Неверный признак заявки: нужна конкурентная или неконкурентная",
                            set(kMark, "0")},
                    Refusal{"NullPriceKind", "Неверный способ задания цены заявки",
                            set(kCostType, std::nullopt)},
                    Refusal{"PriceKindThree", "Неверный способ задания цены заявки", set(kCostType, "3")},
                    Refusal{"NullFill", "Неверный способ исполнения заявки", set(kPart, std::nullopt)},
                    Refusal{"FillZero", "Неверный способ исполнения заявки", set(kPart, "0")},
                    Refusal{"NullAmount", "Не указана сумма заявки", set(kKol, std::nullopt)},
                    Refusal{"ZeroAmount", kAmountNotPositive, set(kKol, "0")},
                    Refusal{"NegativeAmount", kAmountNotPositive, set(kKol, "-1000")},
                    Refusal{"AmountJustAboveLimit", kAmountAboveLimit, set(kKol, "100000000000.01")},
                    Refusal{"AbsurdAmount", kAmountAboveLimit, set(kKol, "1e15")},
                    Refusal{"HugeExponentAmount", kAmountAboveLimit, set(kKol, "1e300")},
                    Refusal{"AmountThreeDecimals",
                            "Сумма заявки может иметь не более двух знаков после запятой",
                            set(kKol, "1000.001")},
                    Refusal{"AmountNotANumber", kAmountNotANumber, set(kKol, "abc")},
                    Refusal{"AmountNaN", kAmountNotANumber, set(kKol, "NaN")},
                    Refusal{"AmountInfinity", kAmountNotANumber, set(kKol, "Infinity")},
                    Refusal{"NullBaseRate", "Не указан базовый курс заявки", set(kBaseK, std::nullopt)},
                    Refusal{"ZeroBaseRate", kBaseNotPositive, set(kBaseK, "0")},
                    Refusal{"NegativeBaseRate", kBaseNotPositive, set(kBaseK, "-1")},
                    Refusal{"AbsurdBaseRate", "Базовый курс заявки превышает предельный (100 000 000)",
                            set(kBaseK, "1e12")},
                    Refusal{"BaseRateNotANumber", "Базовый курс заявки не является числом",
                            set(kBaseK, "12,500.5")},
                    Refusal{"NullSwap", "Не указаны своп-пункты заявки", set(kSwap, std::nullopt)},
                    Refusal{"SwapAboveLimit", kSwapAboveLimit, set(kSwap, "-1e9")},
                    Refusal{"SwapOverflow", kSwapAboveLimit, set(kSwap, "1e15")},
                    Refusal{"SwapNotANumber", "Своп-пункты заявки не являются числом", set(kSwap, "1;drop")},
                    Refusal{"FinalRateNegative", kFinalNotPositive, set(kSwap, "-13000")},
                    Refusal{"FinalRateZero", kFinalNotPositive,
                            [](PgParams &p, const Dealer &, const Dealer &) { p[kSwap] = "-" + *p[kBaseK]; }},
                    Refusal{"SystemOrderToABank", "У системной заявки не может быть контрагента",
                            [](PgParams &p, const Dealer &, const Dealer &other) {
                                // The order stays a system order (type 1 by default), yet it names
                                // a counterparty bank.
                                p[kCcl2] = std::to_string(other.bank);
                            }},
                    Refusal{"NonSystemToNobody", "Не указан контрагент внесистемной заявки", set(kType, "2")},
                    Refusal{"NonSystemToItself",
                            "Контрагентом внесистемной заявки не может быть сам участник",
                            [](PgParams &p, const Dealer &me, const Dealer &) {
                                // An addressed order (type 2) naming the participant's own bank.
                                p[kType] = "2";
                                p[kCcl2] = std::to_string(me.bank);
                            }},
                    Refusal{"NonSystemToUnknownBank", kNoCounterparty, setBoth(kType, "2", kCcl2, "9999")},
                    Refusal{"NonSystemToSwitchedOffBank", kNoCounterparty,
                            [](PgParams &p, const Dealer &, const Dealer &other) {
                                // Addressed to the other bank, whose sp_uclnt row setup updates
                                // before the call.
                                p[kType] = "2";
                                p[kCcl2] = std::to_string(other.bank);
                            },
                            [](PgConnection &admin, int, const Dealer &other) {
                                // Only the counterparty's row is updated; the session's own bank
                                // is untouched.
                                admin.exec("UPDATE sp_uclnt SET ul_del = 0 WHERE ul_cod = $1",
                                           {std::to_string(other.bank)});
                            }},
                    Refusal{"CounterpartyNotANumber", "Код контрагента заявки не является целым числом",
                            setBoth(kType, "2", kCcl2, "9x")},
                    Refusal{
                        "NoRateForTheDay", "Нет официального курса валют инструмента", set(kKol, "1000"),
                        adminDoes("DELETE FROM d_daykurs WHERE dk_vip = (SELECT in_baseactive FROM d_inst "
                                  "WHERE in_id = $1)")},
                    // 10 000 000 000 at 12 500 is 1.25e14 UZS, more than a deal's sums hold.
                    Refusal{"AmountAboveLimitInTheQuoteCurrency",
                            "Сумма заявки в сопряженной валюте превышает предельную (100 000 000 000 000)",
                            set(kKol, "10000000000")},
                    // Its own final rate is positive, but deals settle at the cross rate plus the points.
                    Refusal{"PointsSinkTheCrossRate", kFinalNotPositive,
                            [](PgParams &p, const Dealer &, const Dealer &) {
                                // If the bound base rate c is the cross rate 12 500, the order
                                // gets base 25 000 and points −18 750: its own final 6 250 is
                                // positive, but 12 500 − 18 750 = −6 250.
                                const double cross = std::stod(*p[kBaseK]);
                                p[kBaseK] = std::to_string(2 * cross);
                                p[kSwap] = std::to_string(-1.5 * cross);
                            }},
                    Refusal{"NotEnoughFunds", "Недостаточно средств для подачи заявки по USD",
                            set(kKol, "100000000")}),
    [](const testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

} // namespace
