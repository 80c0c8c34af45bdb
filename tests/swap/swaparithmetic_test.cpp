/*
 * GoogleTest checks of fixed-point arithmetic, the swap rate formulas and the required-sums
 * calculation. FixedPoint values are integers scaled by FixedPoint::Scale; the expectations imply
 * four decimals, e.g. 12.3456 is 123456. The required-sums cases derive from one USD/UZS order
 * through with(), and each case changes a single field. They run under a comma decimal separator
 * against a stub official-rate lookup, which also records the currency of every request.
 */
#include "decimalseparatorscope.h"
#include "swap/fixedpoint.h"
#include "swap/requiredsums.h"
#include "swap/swaparithmetic.h"

#include <gtest/gtest.h>

#include <QList>

#include <limits>

namespace {

struct ProductCase {
    qint64 a;
    qint64 b;
    qint64 expected;
};

class FixedPointProduct : public testing::TestWithParam<ProductCase> {};

// The product divides by the scale once, rounding ties to even, e.g. 3 × 5000 is 0.0003 × 0.5 =
// 0.00015, a tie between 1 and 2, so 2.
TEST_P(FixedPointProduct, RoundsHalvesToEven) {
    const ProductCase c = GetParam();
    EXPECT_EQ(FixedPoint::product(c.a, c.b), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FixedPointProduct,
                         testing::Values(ProductCase{1, 5000, 0},   // 0.00005 -> 0
                                         ProductCase{3, 5000, 2},   // 0.00015 -> 0.0002
                                         ProductCase{5, 5000, 2},   // 0.00025 -> 0.0002
                                         ProductCase{7, 5000, 4},   // 0.00035 -> 0.0004
                                         ProductCase{-3, 5000, -2}, // signs round alike
                                         ProductCase{1000000000, 110000000, 11000000000000}),
                         [](const testing::TestParamInfo<ProductCase> &info) {
                             // Parameter names may hold only letters, digits and underscores, so
                             // the sign is spelled out: -3 and 5000 give "Minus3By5000".
                             const auto number = [](qint64 v) {
                                 return (v < 0 ? "Minus" : "") + std::to_string(v < 0 ? -v : v);
                             };
                             return number(info.param.a) + "By" + number(info.param.b);
                         });

TEST(FixedPoint, ConvertsDoublesAndMultipliesThreeAtOnce) {
    EXPECT_EQ(FixedPoint::fromDouble(12.3456), 123456);
    EXPECT_EQ(FixedPoint::fromDouble(-0.0001), -1);
    // 11 050.5 × 10 000 = 110 505 000.
    EXPECT_EQ(FixedPoint::fromDouble(11050.5), 110505000);
    EXPECT_DOUBLE_EQ(FixedPoint::toDouble(123456), 12.3456);
    // 100 000 × 11 050.50 × 0.0001, exact in extended precision.
    EXPECT_EQ(FixedPoint::product(1000000000, 110505000, 1), 1105050000);
    // 1 × 11 050.50 × 0.0001 = 1.10505: the half goes to the even neighbour.
    EXPECT_EQ(FixedPoint::product(10000, 110505000, 1), 11050);
    // 3 × 11 050.50 × 0.0001 = 3.31515, a tie between 33151 and 33152 that goes up to the even
    // 33152, while the tie above went down to 11050.
    EXPECT_EQ(FixedPoint::product(30000, 110505000, 1), 33152);
}

TEST(SwapArithmetic, DerivesFinalRateIncomeSumAndYield) {
    // finalRate is base plus points, 11 000 + 150; incomeOrExpense is amount × points; counterSum
    // is amount × base.
    EXPECT_DOUBLE_EQ(SwapArithmetic::finalRate(11000, 150), 11150);
    EXPECT_DOUBLE_EQ(SwapArithmetic::incomeOrExpense(1000000, 150), 150000000);
    EXPECT_DOUBLE_EQ(SwapArithmetic::counterSum(1000000, 11000), 11000000000.0);
    // Yield is points / base × 365 / days × 100, e.g. 150 / 11 000 × 365 / 30 × 100 ≈ 16.5909;
    // zero base or zero days give 0 rather than dividing by zero.
    EXPECT_NEAR(SwapArithmetic::annualYield(150, 11000, 30), 16.590909, 1e-6);
    EXPECT_EQ(SwapArithmetic::annualYield(150, 0, 30), 0.0);
    EXPECT_EQ(SwapArithmetic::annualYield(150, 11000, 0), 0.0);
    EXPECT_NEAR(SwapArithmetic::annualYield(-50, 11000, 7), -23.701299, 1e-6);
}

// USD/UZS unless a case says otherwise: amount 100 000, base 11 000, points 150, commission
// 0.0001, official USD rate 11 050.50, participant 7.
struct SumsCase {
    const char *name;
    RequiredSums::Order order;
    RequiredSums::Result expected;
};

// Texts use spaces for thousands and commas for decimals, matching the comma separator the test
// sets; crossRate 10900 lies below the base, so buying first uses the base rate.
RequiredSums::Order usdUzs(bool sellFirst) {
    RequiredSums::Order order;
    order.amountText = QStringLiteral("100 000,00");
    order.finalText = QStringLiteral("11 150,0000");
    order.pointsText = QStringLiteral("150,00");
    order.baseText = QStringLiteral("11 000,0000");
    order.sellFirst = sellFirst;
    order.baseCurrency = RequiredSums::USD;
    order.payCurrency = RequiredSums::UZS;
    order.participant = 7;
    order.crossRate = 10900;
    order.commissionRate = 1;
    return order;
}

template <class Change>
RequiredSums::Order with(RequiredSums::Order order, Change change) {
    change(order);
    return order;
}

qint64 units(qint64 whole) {
    return whole * FixedPoint::Scale;
}

QList<SumsCase> sumsCases() {
    // A default Result is the answer every refused input must give.
    const RequiredSums::Result none;
    const auto eurUsd = [](RequiredSums::Order &o) {
        o.baseCurrency = RequiredSums::EUR;
        o.payCurrency = RequiredSums::USD;
        o.baseText = QStringLiteral("1,0443");
        o.finalText = QStringLiteral("1,0458");
        o.pointsText = QStringLiteral("0,0015");
        o.crossRate = 1.0443;
    };
    // Sell first: USD 100 000 and UZS commission 100 000 × 11 050.50 × 0.0001 = 110 505; buy
    // first: 100 000 × 11 000 + 110 505 = 1 100 110 505; EUR/USD commission 100 000 × 13 420.12 ×
    // 0.0001 = 134 201.2, i.e. units(134201) + 2000.
    return {
        {"sell first: the amount in USD, the commission in UZS",
         usdUzs(true),
         {{}, units(100000), units(110505)}},
        {"buy first: amount × base plus commission in UZS", usdUzs(false), {{}, {}, units(1100110505)}},
        {"buy first above the cross rate the exchange reserves: the cross rate",
         with(usdUzs(false), [](auto &o) { o.crossRate = 12850.45; }),
         {{}, {}, units(1285045000) + units(110505)}},
        {"participant 25 pays no commission, sell first",
         with(usdUzs(true), [](auto &o) { o.participant = 25; }),
         {{}, units(100000), 0}},
        {"participant 25 pays no commission, buy first",
         with(usdUzs(false), [](auto &o) { o.participant = 25; }),
         {{}, {}, units(1100000000)}},
        {"points 0", with(usdUzs(true), [](auto &o) { o.pointsText = QStringLiteral("0,00"); }), none},
        {"negative points", with(usdUzs(false), [](auto &o) { o.pointsText = QStringLiteral("-5,00"); }),
         none},
        {"amount 0.004 reads back as 0,00",
         with(usdUzs(true), [](auto &o) { o.amountText = QStringLiteral("0,00"); }), none},
        {"empty amount", with(usdUzs(true), [](auto &o) { o.amountText = QStringLiteral("  "); }), none},
        {"empty final rate", with(usdUzs(true), [](auto &o) { o.finalText.clear(); }), none},
        {"no instrument", with(usdUzs(true), [](auto &o) { o.baseCurrency = 0; }), none},
        {"no participant", with(usdUzs(true), [](auto &o) { o.participant = 0; }), none},
        {"EUR/USD sell first: EUR and the commission at the EUR rate",
         with(usdUzs(true), eurUsd),
         {units(100000), {}, units(134201) + 2000}},
        {"EUR/USD buy first: USD at the base rate and the commission",
         with(usdUzs(false), eurUsd),
         {{}, units(104430), units(134201) + 2000}},
        // The largest requirement the 64-bit count holds is far beyond any position, so the
        // funds check refuses; a wrapped-round one could come out negative and pass.
        {"buy first past the 64-bit count: the requirement stays at its end",
         with(usdUzs(false), [](auto &o) { o.amountText = QStringLiteral("99 999 999 999,00"); }),
         {{}, {}, std::numeric_limits<qint64>::max()}},
        {"an amount past the 64-bit count: amount and commission stay at its end",
         with(usdUzs(true), [](auto &o) { o.amountText = QStringLiteral("99999999999999999999999"); }),
         {{}, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()}},
        {"commission of one unit rounds its half to even",
         with(usdUzs(true),
              [](auto &o) {
                  // The commission is 1 × 11 050.50 × 0.0001 = 1.10505, a tie that rounds down to
                  // the even 11050.
                  o.amountText = QStringLiteral("1,00");
                  o.crossRate = 0;
              }),
         {{}, units(1), 11050}},
    };
}

TEST(RequiredSums, FollowTheExchangesReservation) {
    // Every text above parses only with a comma as the decimal separator.
    const DecimalSeparatorScope comma(u',');
    for (const SumsCase &c : sumsCases()) {
        // Names the case in any failure message, since all cases run in this one test.
        SCOPED_TRACE(c.name);
        QList<int> asked;
        // The EUR rate is 13 420.12 and any other currency gets 11 050.50, the official USD rate.
        const auto officialRate = [&asked](int currency) {
            asked << currency;
            return currency == RequiredSums::EUR ? 13420.12 : 11050.50;
        };
        const RequiredSums::Result got = RequiredSums::compute(c.order, officialRate);
        EXPECT_EQ(got.eur, c.expected.eur);
        EXPECT_EQ(got.usd, c.expected.usd);
        EXPECT_EQ(got.uzs, c.expected.uzs);
        // The commission is always priced in the base currency.
        for (int currency : asked)
            EXPECT_EQ(currency, c.order.baseCurrency);
    }
}

} // namespace
