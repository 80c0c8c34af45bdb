/*
 * Tests FormatFloat and FormatDateTime. Every format case runs with a Russian and a US English
 * locale, and only the separators change between the two results. A test without a locale sets the
 * process separators and restores them afterwards. NaN and infinity print as words, and date
 * formats use d/m/y with 'nn' for minutes.
 */
#include "core/displayformat.h"
#include "core/numbertext.h"

#include "qstringprinter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct FormatCase {
    const char16_t *format;
    double value;
    const char16_t *russian; // groups with a no-break space, ',' before the decimals
    const char16_t *english;
};

// The cases cover formats split by ';' into positive, negative and zero sections, halves rounded
// away from zero (0.125 gives 0,13; -2.5 gives -3), a value that rounds to zero printing with no
// minus (-0.004 gives 0,00), '%w.pn' widths, quoted literals, optional '#' digits (0.5 with "#.##"
// gives ,5), and an empty format that gives the shortest form.
const FormatCase formatCases[] = {
    {u",0.00;-,0.00", 1234567.891, u"1\u00a0234\u00a0567,89", u"1,234,567.89"},
    {u",0.00;-,0.00", -1234.5, u"-1\u00a0234,50", u"-1,234.50"},
    {u",0.00;-,0.00", 0, u"0,00", u"0.00"},
    {u",0.00;-,0.00", -0.004, u"0,00", u"0.00"},
    {u",0.00;-,0.00", 0.125, u"0,13", u"0.13"},
    {u",0.00;-,0.00", -0.125, u"-0,13", u"-0.13"},
    {u",0.00;-,0.00", 999.995, u"1\u00a0000,00", u"1,000.00"},
    {u",0.00;-,0.00", 1.005, u"1,00", u"1.00"}, // the double lies just below 1.005
    {u"#,##0.00", 11000, u"11\u00a0000,00", u"11,000.00"},
    {u"#,##0.00", -150.375, u"-150,38", u"-150.38"},
    {u"#,##0.00", 1e20, u"100\u00a0000\u00a0000\u00a0000\u00a0000\u00a0000\u00a0000,00",
     u"100,000,000,000,000,000,000.00"},
    {u",0;-,0", 1234567.5, u"1\u00a0234\u00a0568", u"1,234,568"},
    {u",0;-,0", -2.5, u"-3", u"-3"},
    {u",0;-,0", 999, u"999", u"999"},
    {u",0.0000;-,0.0000", 11150.25, u"11\u00a0150,2500", u"11,150.2500"},
    {u",0.0000;-,0.0000", -0.00005, u"-0,0001", u"-0.0001"},
    {u"#,##0.0000", 11000, u"11\u00a0000,0000", u"11,000.0000"},
    {u"%2.2n", 1234.567, u"1\u00a0234,57", u"1,234.57"},
    {u"%2.2n", -0.5, u"-0,50", u"-0.50"},
    {u"%2.2n", 0, u"0,00", u"0.00"},
    {u"%8.2n", 1.5, u"    1,50", u"    1.50"},
    {u"0.00;(0.00);'ноль'", -3, u"(3,00)", u"(3.00)"},
    {u"0.00;(0.00);'ноль'", 0, u"ноль", u"ноль"},
    {u"#.##", 0.5, u",5", u".5"},
    {u"#.##", 2, u"2", u"2"},
    {u"0.00 \"сум\"", 7, u"7,00 сум", u"7.00 сум"},
    {u"", 0.1 + 0.2, u"0,3", u"0.3"},
};

TEST(FormatFloat, UsesTheLocaleSeparatorsAndRoundsHalvesAwayFromZero) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (const FormatCase &c : formatCases) {
        const QString format = QString::fromUtf16(c.format);
        SCOPED_TRACE(format.toStdString() + " " + std::to_string(c.value));
        EXPECT_EQ(FormatFloat(format, c.value, russian), QString::fromUtf16(c.russian));
        EXPECT_EQ(FormatFloat(format, c.value, english), QString::fromUtf16(c.english));
    }
}

// The separators are put back by hand at the end; EXPECT_EQ does not return on failure, so the
// restore still runs.
TEST(FormatFloat, WithoutALocaleUsesTheProcessSeparators) {
    const QChar decimal = DecimalSeparator();
    const QChar thousand = ThousandSeparator();
    SetDecimalSeparator(u',');
    SetThousandSeparator(QChar(0x00a0));
    EXPECT_EQ(FormatFloat(QStringLiteral(",0.00;-,0.00"), -1234.5), QStringLiteral("-1\u00a0234,50"));
    SetDecimalSeparator(decimal);
    SetThousandSeparator(thousand);
}

TEST(FormatFloat, ValuesWithoutANumberStayReadable) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // NaN and infinity print as words, whatever the format.
    EXPECT_EQ(FormatFloat(QStringLiteral(",0.00;-,0.00"), std::nan(""), english), QStringLiteral("NAN"));
    EXPECT_EQ(FormatFloat(QStringLiteral(",0.00;-,0.00"), -INFINITY, english), QStringLiteral("-INF"));
}

TEST(FormatDateTime, WritesDayMonthYearAndClockTime) {
    const QDateTime moment(QDate(2026, 3, 7), QTime(9, 5, 2, 40));
    // 'nn' means minutes, 'mm' right after 'h' is read as minutes too (9:05), 'zzz' pads
    // milliseconds (40 gives 040), and a plain QDate is accepted as well.
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn:ss"), moment), QStringLiteral("09:05:02"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd.mm.yyyy"), moment), QStringLiteral("07.03.2026"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("d.m.yy h:mm"), moment), QStringLiteral("7.3.26 9:05"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("'на' dd.mm.yyyy hh:nn:ss.zzz"), moment),
              QStringLiteral("на 07.03.2026 09:05:02.040"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd.mm.yyyy"), QDate(2026, 12, 31)),
              QStringLiteral("31.12.2026"));
}

} // namespace
