/*
 * Checks the routines that turn typed or stored text into numbers, and the plain text-replacement
 * helpers. Each check holds a table of inputs with their expected results. Most suites are
 * instantiated twice, once with ',' and once with '.' as the process decimal separator, so a
 * routine that depends on the regional separator is seen under both. Lenient readers keep only the
 * sign, digits and separators of what the trader typed. The strict reader accepts only a whole
 * number in the regional form.
 */
#include "core/dbvalue.h"
#include "core/numbertext.h"

#include "decimalseparatorscope.h"
#include "qstringprinter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Cases are written with ',' standing for the decimal separator; each test runs once with ','
// and once with '.' as the process separator.
class SeparatorTest : public testing::TestWithParam<QChar> {
protected:
    // Expected texts are written with ',' and mapped here to the run's separator. Under '.',
    // u"1000,5" becomes "1000.5", so one table serves both instantiations.
    QString withSeparator(const char16_t *text) const {
        return QString::fromUtf16(text).replace(u',', GetParam());
    }

private:
    // As a member it is built before the test body runs and lives as long as the fixture, so every
    // call in a test sees the separator chosen by the parameter.
    const DecimalSeparatorScope m_separator{GetParam()};
};

// Supplies the suffix gtest appends to each instantiated test name, so a failure reads for example
// ".../Comma" or ".../Point" rather than an index.
std::string separatorName(const testing::TestParamInfo<QChar> &info) {
    return info.param == u',' ? "Comma" : "Point";
}

// value is what NumberTextToFloat must return; rows that are not numbers expect 0.
struct NumberTextCase {
    const char16_t *text;
    bool isNumber;
    double value;
};

// The text as the trader typed it: either separator may appear, whatever the regional one is.
const NumberTextCase numberTextCases[] = {
    {u"", false, 0},
    {u"   ", false, 0},
    {u",", false, 0},
    {u" . ", false, 0},
    {u"-", false, 0},
    {u"abc", false, 0},
    {u"12abc", true, 12},
    {u"1 000,50", true, 1000.5},
    {u"1\u00a0000,50", true, 1000.5},
    {u"1000.5", true, 1000.5},
    {u"1.000,5", false, 0},
    {u"-1,5", true, -1.5},
    {u"1-", false, 0},
    {u"-,", true, 0},
    {u"1,", true, 1},
    {u",5", true, 0.5},
    {u".5", true, 0.5},
    {u"1,2,3", false, 0},
    {u"1-2", false, 0},
    {u"+5", true, 5},
    {u"--5", false, 0},
    {u"$ 1 234,5 сум", true, 1234.5},
    {u"1e3", true, 13},
    {u"\u0663", false, 0},
    {u"\u0661\u0662", false, 0},
    {u"\t7\r\n", true, 7},
    {u"0", true, 0},
};

class NumberTextTest : public SeparatorTest {};

// For a row that is not a number, the defaulting reader must give back the default: "abc" gives
// 7.0, while "12abc" counts as a number and gives 12.
TEST_P(NumberTextTest, AcceptsWhatTheTraderMeansAndRejectsTheRest) {
    for (const NumberTextCase &c : numberTextCases) {
        // These texts are not passed through withSeparator. The trader may type either separator,
        // so the same raw text must give the same answer under both regional settings. Both
        // "1000.5" and "1,5"-style rows must read alike.
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(IsNumberText(text), c.isNumber);
        EXPECT_EQ(NumberTextToFloat(text), c.value);
        EXPECT_EQ(NumberTextToFloatDef(text, 7.0), c.isNumber ? c.value : 7.0);
    }
}

// Letters, spaces and '+' are dropped, and '.' and ',' both become the regional separator.
// "a-1,2.3E" keeps "-1,2,3", which the readers then reject for having two separators.
TEST_P(NumberTextTest, NormalisingKeepsOnlySignDigitsAndSeparators) {
    EXPECT_EQ(NormalizeNumberText(QStringLiteral("+1 000.5 руб")), withSeparator(u"1000,5"));
    EXPECT_EQ(NormalizeNumberText(QStringLiteral("a-1,2.3E")), withSeparator(u"-1,2,3"));
    EXPECT_EQ(NormalizeNumberText(QString()), QString());
}

// Long or odd input must give an answer rather than overflow or stop. A hundred thousand nines
// exceed the double range, so the text is not a number and the default -1 comes back. A long
// fraction of threes still reads as 1/3. A NUL character is dropped like any other non-digit, so
// "1", NUL, "2" reads as 12.
TEST_P(NumberTextTest, HostileTextNeverBreaksTheRoutines) {
    const QString longDigits(100000, u'9');
    EXPECT_FALSE(IsNumberText(longDigits)); // far beyond the double range
    EXPECT_EQ(NumberTextToFloatDef(longDigits, -1), -1);

    const QString longFraction = QStringLiteral("0,") + QString(100000, u'3');
    EXPECT_TRUE(IsNumberText(longFraction));
    EXPECT_DOUBLE_EQ(NumberTextToFloat(longFraction), 1.0 / 3.0);

    const QString separators(5000, u',');
    EXPECT_FALSE(IsNumberText(separators));

    const QChar nul(0);
    EXPECT_FALSE(IsNumberText(QString(nul)));
    EXPECT_EQ(NumberTextToFloat(QStringLiteral("1") + nul + QStringLiteral("2")), 12);

    // One followed by 400 zeros is 1e400, beyond the largest double, so it is refused and the
    // plain reader gives 0.
    const QString hugeInteger = QStringLiteral("1") + QString(400, u'0');
    EXPECT_FALSE(IsNumberText(hugeInteger));
    EXPECT_EQ(NumberTextToFloat(hugeInteger), 0);
}

// The text the exchange receives for a typed amount or rate: its own digits, with '.' as point.
TEST_P(NumberTextTest, DecimalKeepsExactlyTheDigitsOfTheText) {
    // The decimal text keeps the typed digits rather than going through a double. The thirty-digit
    // row keeps digits a double could not hold. "-," keeps its sign as "-0", and rejected input
    // gives an empty text.
    const struct {
        const char16_t *text;
        const char16_t *decimal;
    } cases[] = {
        {u"50000,30", u"50000.30"},
        {u"50 000.30", u"50000.30"},
        {u"1234567,89", u"1234567.89"},
        {u"9061112.40", u"9061112.40"},
        {u"-0,015", u"-0.015"},
        {u",5", u"0.5"},
        {u"1,", u"1"},
        {u"-,", u"-0"},
        {u"+5", u"5"},
        {u"1000,00005", u"1000.00005"},
        {u"123456789012345678901234567890", u"123456789012345678901234567890"},
        {u"", u""},
        {u"abc", u""},
        {u"1,2,3", u""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(NumberTextToDecimal(QString::fromUtf16(c.text)), QString::fromUtf16(c.decimal));
    }
}

// Unlike normalising, unifying keeps every other character: only the separators change.
TEST_P(NumberTextTest, UnifyingTurnsBothSeparatorsIntoTheRegionalOne) {
    EXPECT_EQ(UnifyDecimalSeparators(QStringLiteral("1.5,2 a")), withSeparator(u"1,5,2 a"));
}

INSTANTIATE_TEST_SUITE_P(Separators, NumberTextTest, testing::Values(QChar(u','), QChar(u'.')),
                         separatorName);

struct ReaderCase {
    const char16_t *text; // ',' stands for the decimal separator
    bool ok;
    double value;
};

// Strict reading allows surrounding spaces but not a tab. An exponent marker without digits is
// tolerated ("1E" and "1E-" give 1). An underflow such as 1e-400 reads as 0, while an overflow
// such as 1e400 is refused. Texts like "inf", "nan" and "0x10" are refused too.
const ReaderCase readerCases[] = {
    {u"1,5", true, 1.5},
    {u"  -1,5  ", true, -1.5},
    {u"+1,5", true, 1.5},
    {u"1,", true, 1},
    {u",5", true, 0.5},
    {u"-,", true, 0},
    {u",", true, 0},
    {u"1,5E2", true, 150},
    {u"1,5e-2", true, 0.015},
    {u"2E+3", true, 2000},
    {u"1E", true, 1},
    {u"1E-", true, 1},
    {u",E5", true, 0},
    {u"1e-400", true, 0},
    {u"1,7976931348623157E308", true, std::numeric_limits<double>::max()},
    {u"", false, 0},
    {u"   ", false, 0},
    {u"+", false, 0},
    {u"-", false, 0},
    {u"E5", false, 0},
    {u"-E5", false, 0},
    {u"1 5", false, 0},
    {u"1,5x", false, 0},
    {u"1,2,3", false, 0},
    {u"1-2", false, 0},
    {u"--1", false, 0},
    {u"1E5,5", false, 0},
    {u"1e400", false, 0},
    {u"1E99999999999999999999", false, 0},
    {u"\t1", false, 0},
    {u"inf", false, 0},
    {u"nan", false, 0},
    {u"0x10", false, 0},
    {u"\u0663", false, 0},
};

class TextToFloatTest : public SeparatorTest {};

TEST_P(TextToFloatTest, ReadsOnlyStrictNumbers) {
    for (const ReaderCase &c : readerCases) {
        const QString text = withSeparator(c.text);
        SCOPED_TRACE(text.toStdString());
        // A sentinel value, so the expectation below can tell a failed read that left the target
        // alone from one that wrote 0.
        double value = -123;
        EXPECT_EQ(TextToFloat(text, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : -123); // a failed read leaves the target alone
    }
}

// Under ',' the text "1.5" is refused, and under '.' the text "1,5" is refused; the strict reader
// knows only the regional separator.
TEST_P(TextToFloatTest, TheOtherSeparatorIsNotADecimalPoint) {
    const QString other = GetParam() == u',' ? QStringLiteral("1.5") : QStringLiteral("1,5");
    double value = 0;
    EXPECT_FALSE(TextToFloat(other, value));
}

TEST_P(TextToFloatTest, RoundsTheExtendedValueToTheNearestDouble) {
    double value = 0;
    ASSERT_TRUE(TextToFloat(withSeparator(u"0,1"), value));
    EXPECT_EQ(value, 0.1);
    ASSERT_TRUE(TextToFloat(withSeparator(u"11150,2525"), value));
    EXPECT_EQ(value, 11150.2525);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold. It lies midway between 2^53 and
    // 2^53 + 2, and the expected result is the neighbour 2^53.
    ASSERT_TRUE(TextToFloat(withSeparator(u"9007199254740993"), value));
    EXPECT_EQ(value, 9007199254740992.0);
}

INSTANTIATE_TEST_SUITE_P(Separators, TextToFloatTest, testing::Values(QChar(u','), QChar(u'.')),
                         separatorName);

class VariantToFloatDefTest : public SeparatorTest {};

// Only double and currency values are read. An empty value, an integer, the text "5", a boolean, a
// date and an unknown kind all give the default.
TEST_P(VariantToFloatDefTest, ReadsOnlyFloatingPointAndCurrency) {
    const double def = -9999;
    EXPECT_EQ(VariantToFloatDef(DbValue(), def), def);
    EXPECT_EQ(VariantToFloatDef(DbValue::fromInt(5), def), def);
    EXPECT_EQ(VariantToFloatDef(DbValue::fromText(QStringLiteral("5")), def), def);
    EXPECT_EQ(VariantToFloatDef(DbValue::fromBool(true), def), def);
    EXPECT_EQ(VariantToFloatDef(DbValue::fromDate(QDate(2026, 12, 12)), def), def);
    EXPECT_EQ(VariantToFloatDef(DbValue::other(14), def), def);
}

// 0.1 + 0.2 is 0.30000000000000004 as a double. Cut to fifteen significant digits it becomes
// exactly 0.3. Likewise 1/3 becomes 0.333333333333333.
TEST_P(VariantToFloatDefTest, RoundsDoublesToFifteenSignificantDigits) {
    EXPECT_EQ(VariantToFloatDef(DbValue::fromDouble(0.1 + 0.2), 0), 0.3);
    EXPECT_EQ(VariantToFloatDef(DbValue::fromDouble(1.0 / 3.0), 0), 0.333333333333333);
    EXPECT_EQ(VariantToFloatDef(DbValue::fromDouble(-11150.25), 0), -11150.25);
    EXPECT_EQ(VariantToFloatDef(DbValue::fromDouble(1e20), 0), 1e20);
    EXPECT_EQ(VariantToFloatDef(DbValue::fromDouble(1.5e-7), 0), 1.5e-7);
    // A currency value is read as a count of ten-thousandths: 123456 gives 12.3456 and -5000 gives
    // -0.5.
    EXPECT_EQ(VariantToFloatDef(DbValue::fromCurrency(123456), 0), 12.3456);
    EXPECT_EQ(VariantToFloatDef(DbValue::fromCurrency(-5000), 0), -0.5);
}

TEST_P(VariantToFloatDefTest, ValuesWithoutANumberGiveTheDefault) {
    // NaN and an infinity do not count as numbers, so both give the default.
    EXPECT_EQ(VariantToFloatDef(DbValue::fromDouble(std::nan("")), -9999), -9999);
    EXPECT_EQ(VariantToFloatDef(DbValue::fromDouble(-HUGE_VAL), -9999), -9999);
}

INSTANTIATE_TEST_SUITE_P(Separators, VariantToFloatDefTest, testing::Values(QChar(u','), QChar(u'.')),
                         separatorName);

// Matches are taken from the left and do not overlap, so "aaa" with "aa" replaced becomes "ba".
// Case must match exactly: "A" is left in place. An empty pattern leaves the text unchanged.
TEST(ReplaceText, ReplacesLeftToRightWithoutOverlapAndWithExactCase) {
    EXPECT_EQ(ReplaceAllText(QStringLiteral("aaa"), QStringLiteral("aa"), QStringLiteral("b")),
              QStringLiteral("ba"));
    EXPECT_EQ(ReplaceAllText(QStringLiteral("Aa a"), QStringLiteral("a"), QStringLiteral("x")),
              QStringLiteral("Ax x"));
    EXPECT_EQ(ReplaceAllText(QStringLiteral("abc"), QString(), QStringLiteral("x")), QStringLiteral("abc"));
}

// Every pattern is replaced by the same replacement, one pattern after another, each on the
// previous result. For "1.5,2", replacing "," with "," changes nothing, then "." becomes ",". For
// "ab", "a" gives "bb", which the second pattern "bb" turns into "b".
TEST(ReplaceText, EachPatternWorksOnThePreviousResult) {
    const QStringList patterns{QStringLiteral(","), QStringLiteral(".")};
    EXPECT_EQ(ReplaceEachText(QStringLiteral("1.5,2"), QStringLiteral(","), patterns),
              QStringLiteral("1,5,2"));
    const QStringList chain{QStringLiteral("a"), QStringLiteral("bb")};
    EXPECT_EQ(ReplaceEachText(QStringLiteral("ab"), QStringLiteral("b"), chain), QStringLiteral("b"));
}

} // namespace
