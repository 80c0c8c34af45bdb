/*
 * Tests DbValue: its text form under the process decimal separator, equality that needs both kind
 * and value to match, conversions between numeric kinds, and the empty state of the AppUser global
 * before any login. The text tests run inside a fixture that sets a comma separator and puts back
 * the one before, so a test that changes the separator does not leak into the next.
 */
#include "core/dbvalue.h"
#include "core/globalvars.h"
#include "core/numbertext.h"

#include "decimalseparatorscope.h"
#include "qstringprinter.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Each test in this fixture starts with ',' as the separator; the scope restores the earlier one
// even when the test sets its own.
class DbValueText : public testing::Test {
private:
    const DecimalSeparatorScope m_comma{u','};
};

struct TextCase {
    DbValue value;
    const char16_t *text;
};

TEST_F(DbValueText, WritesEachKindInTheRegionalForm) {
    // Doubles print up to 15 significant digits (1/3 gives 0,333333333333333; 0.1+0.2 gives 0,3)
    // and switch to an exponent at 1e15 and below 1e-5; -0 prints as 0. Currency counts
    // ten-thousandths with trailing zeros dropped (123456 gives 12,3456). Text is kept as it is,
    // dates are day.month.year, bools are True/False, and a null or other kind is empty.
    const TextCase cases[] = {
        {DbValue(), u""},
        {DbValue::fromInt(-42), u"-42"},
        {DbValue::fromInt(std::numeric_limits<qint64>::min()), u"-9223372036854775808"},
        {DbValue::fromDouble(1.5), u"1,5"},
        {DbValue::fromDouble(0.1 + 0.2), u"0,3"},
        {DbValue::fromDouble(-0.0), u"0"},
        {DbValue::fromDouble(1.0 / 3.0), u"0,333333333333333"},
        {DbValue::fromDouble(123456789012345.0), u"123456789012345"},
        {DbValue::fromDouble(1e15), u"1E15"},
        {DbValue::fromDouble(-2.5e20), u"-2,5E20"},
        {DbValue::fromDouble(0.00001), u"0,00001"},
        {DbValue::fromDouble(0.000001), u"1E-6"},
        {DbValue::fromDouble(1.25e-7), u"1,25E-7"},
        {DbValue::fromCurrency(123456), u"12,3456"},
        {DbValue::fromCurrency(110000000), u"11000"},
        {DbValue::fromCurrency(-5000), u"-0,5"},
        {DbValue::fromCurrency(1), u"0,0001"},
        {DbValue::fromCurrency(std::numeric_limits<qint64>::min()), u"-922337203685477,5808"},
        {DbValue::fromText(QStringLiteral(" O'Brien ")), u" O'Brien "},
        {DbValue::fromDate(QDate(2026, 1, 5)), u"05.01.2026"},
        {DbValue::fromDateTime(QDateTime(QDate(2026, 1, 5), QTime(7, 3, 9))), u"05.01.2026 07:03:09"},
        {DbValue::fromBool(true), u"True"},
        {DbValue::fromBool(false), u"False"},
        {DbValue::other(14), u""},
    };
    for (const TextCase &c : cases) {
        // The trace names the expected text, so a failure shows which case it was.
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(c.value.toText(), QString::fromUtf16(c.text));
    }
}

TEST_F(DbValueText, FollowsTheProcessSeparator) {
    SetDecimalSeparator(u'.');
    EXPECT_EQ(DbValue::fromDouble(-1.5).toText(), QStringLiteral("-1.5"));
    EXPECT_EQ(DbValue::fromCurrency(15000).toText(), QStringLiteral("1.5"));
}

// 5 as an int, a double and a currency are three different values, an empty text is not null, and
// other kinds with different codes differ.
TEST(DbValue, EqualityNeedsTheSameKindAndValue) {
    EXPECT_EQ(DbValue(), DbValue());
    EXPECT_EQ(DbValue::fromInt(5), DbValue::fromInt(5));
    EXPECT_NE(DbValue::fromInt(5), DbValue::fromDouble(5));
    EXPECT_NE(DbValue::fromInt(5), DbValue::fromCurrency(5));
    EXPECT_NE(DbValue::fromText(QString()), DbValue());
    EXPECT_EQ(DbValue::fromText(QStringLiteral("a")), DbValue::fromText(QStringLiteral("a")));
    EXPECT_NE(DbValue::other(1), DbValue::other(2));
}

TEST(DbValue, ConvertsBetweenNumericKindsWithoutSurprises) {
    EXPECT_EQ(DbValue::fromCurrency(123456).toDouble(), 12.3456);
    // Currency 25000 is 2.5; toInt rounds halves away from zero for both signs, clamps a double
    // that is too large to the qint64 maximum, and reads null as 0.
    EXPECT_EQ(DbValue::fromCurrency(25000).toInt(), 3); // 2.5 rounds away from zero
    EXPECT_EQ(DbValue::fromDouble(-2.5).toInt(), -3);
    EXPECT_EQ(DbValue::fromDouble(12.3456).currencyScaled(), 123456);
    // currencyScaled multiplies by 10000: 7 becomes 70000.
    EXPECT_EQ(DbValue::fromInt(7).currencyScaled(), 70000);
    EXPECT_EQ(DbValue::fromDouble(1e300).toInt(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(DbValue().toInt(), 0);
    EXPECT_TRUE(DbValue::fromInt(2).toBool());
    EXPECT_EQ(DbValue::fromDate(QDate(2026, 12, 12)).toDateTime(),
              QDateTime(QDate(2026, 12, 12), QTime(0, 0)));
    EXPECT_EQ(DbValue::fromText(QStringLiteral("12.12.2026")).toDate(), QDate(2026, 12, 12));
}

// The static_asserts pin the three enums to one byte each and fix the values of three of their
// members.
TEST(AppUser, StartsEmpty) {
    EXPECT_EQ(AppUser.us_cod, 0);
    EXPECT_EQ(AppUser.us_ccl, 0);
    EXPECT_TRUE(AppUser.us_logon.isEmpty());
    EXPECT_TRUE(AppUser.ln_sname.isEmpty());
    EXPECT_TRUE(AppUser.tb_sost.isEmpty());
    EXPECT_EQ(AppUser.Role, rmViewer);
    static_assert(sizeof(TRoleMode) == 1 && sizeof(TBuySale) == 1 && sizeof(TPostOperType) == 1);
    static_assert(poReCall == 4 && bsSale == 1 && rmAdmin == 2);
}

} // namespace
