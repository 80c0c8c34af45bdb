/*
 * Runs each of the FuzzChecks readers on many generated inputs and fails on the first one whose
 * check returns a problem. Each case pairs a check with pieces that reader gives meaning to, and
 * one parameterized suite runs every case through a seeded random mix of those pieces and raw
 * bytes, then through a few long inputs. Failures print the problem with the input, cut and
 * percent-encoded. Two plain tests also run byte strings kept from fuzzing, and bound
 * FormatFloat's output for huge numeric patterns.
 */
#include "fuzzchecks.h"

#include "core/displayformat.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Random inputs built from pieces each reader gives meaning to, mixed with raw bytes, so that
// a bounded number of tries reaches the readers' corners; the seed makes every run the same.
struct RandomInputCase {
    // Also the test-name suffix given by the instantiation lambda, so it must hold only letters,
    // digits or underscores as gtest requires.
    const char *name;
    // Returns an empty string when everything held, otherwise a description of what went wrong.
    QString (*check)(const QByteArray &);
    std::vector<std::string> pieces;
};

// Digits, signs, separators, exponent markers, long digit runs and a few multibyte sequences, so
// concatenations reach both ordinary numbers and malformed or extreme ones.
const std::vector<std::string> numberPieces = {"0",
                                               "1",
                                               "9",
                                               "12",
                                               "-",
                                               "+",
                                               ".",
                                               ",",
                                               " ",
                                               "e",
                                               "E",
                                               "e-",
                                               "e+",
                                               "308",
                                               "400",
                                               "\xc2\xa0",
                                               "\xd9\xa3" /* Arabic-Indic 3 */,
                                               "\xef\xbc\x93" /* fullwidth 3 */,
                                               "\t",
                                               "'",
                                               ";",
                                               "x",
                                               "\x01",
                                               "000000000000000000000",
                                               "99999999999999999999",
                                               "inf",
                                               "nan"};

// Numeric pattern characters, date and time tokens, quotes and a backslash, so inputs mix both
// kinds of format within one string.
const std::vector<std::string> formatPieces = {
    "0",  "#",  ",",    ".",  ";",  "%",  "n",  "N",   "-", "9", "99999", "\"", "'", "e", "E+", "E-",
    "dd", "mm", "yyyy", "yy", "hh", "nn", "ss", "zzz", "d", "m", "h",     ":",  "/", " ", "\\", "\x01"};

// Section brackets, key names, three kinds of line end, comment markers, quotes and
// byte-order-mark-like prefixes for the settings reader.
const std::vector<std::string> iniPieces = {"[",
                                            "]",
                                            "DATABASE",
                                            "AUTHORIZATION",
                                            "HOST",
                                            "PORT",
                                            "LOGIN",
                                            "=",
                                            "\n",
                                            "\r\n",
                                            "\r",
                                            ";",
                                            "#",
                                            " ",
                                            "\"",
                                            "'",
                                            "\xef\xbb\xbf",
                                            "\xff\xfe",
                                            "\0",
                                            "127.0.0.1",
                                            "=\"\"",
                                            "\xd0\xa5\xd0\xbe\xd1\x81\xd1\x82"};

// SQL fragments, placeholders, quotes, and line and block comment markers, so translation meets
// unbalanced quotes and comments.
const std::vector<std::string> dialectPieces = {
    "begin ",     " end;", "SELECT ",    " FROM ", "WHERE ", "(+)", "=",  "ROWNUM",  "<",
    "4",          ":",     ":P_",        "A",      "name",   "'",   "''", "\"",      "--",
    "/*",         "*/",    "\n",         ";",      "(",      ")",   ",",  "SYSDATE", "DERIVATIVES.",
    "CURTORGNUM", " and ", " ORDER BY ", "$1",     "::",     "\\",  " "};

// Each entry becomes one instantiation of every RandomInput test.
const RandomInputCase cases[] = {
    {"NumberText", FuzzChecks::numberText, numberPieces},
    {"DisplayFormat", FuzzChecks::displayFormat, formatPieces},
    {"SettingsFile", FuzzChecks::settingsFile, iniPieces},
    {"Dialect", FuzzChecks::dialect, dialectPieces},
};

// gtest finds this through argument-dependent lookup and prints the case's name in failure
// messages instead of the struct's raw bytes.
void PrintTo(const RandomInputCase &c, std::ostream *out) {
    *out << c.name;
}

// Builds 0 to 39 parts: one in eight is a single byte from 0 to 255, so NUL and invalid UTF-8 can
// appear; the rest are pieces chosen uniformly. A count of 0 gives the empty input.
QByteArray randomInput(std::mt19937 &random, const std::vector<std::string> &pieces) {
    QByteArray input;
    const int count = int(random() % 40);
    for (int i = 0; i < count; ++i) {
        if (random() % 8 == 0)
            input.append(char(random() % 256));
        else
            input.append(QByteArray::fromStdString(pieces[random() % pieces.size()]));
    }
    return input;
}

// Keeps the first 300 bytes. Letters, digits and the listed punctuation stay readable, while
// control and non-ASCII bytes become %XX, so a byte 0x01 shows as "%01".
QString shown(const QByteArray &input) {
    return QString::fromLatin1(input.left(300).toPercentEncoding(" #,.;:=[]()+-*/'\"<>$%_"));
}

class RandomInput : public testing::TestWithParam<RandomInputCase> {};

TEST_P(RandomInput, HoldsForSeededInputs) {
    // Chosen by comparing function pointers, so only the settings-file case gets 1500 tries.
    const int tries = GetParam().check == FuzzChecks::settingsFile ? 1500 : 20000;
    // Each case seeds its own generator, so the inputs it sees do not depend on which cases ran
    // before it.
    std::mt19937 random(20261213u);
    for (int i = 0; i < tries; ++i) {
        const QByteArray input = randomInput(random, GetParam().pieces);
        const QString problem = GetParam().check(input);
        // ASSERT stops at the first failing input, so a broken reader reports one input rather
        // than thousands.
        ASSERT_TRUE(problem.isEmpty())
            << problem.toStdString() << " for input " << shown(input).toStdString();
    }
}

// A dealer may paste a page of text into any field.
TEST_P(RandomInput, HoldsForLongInputs) {
    // These inputs are made only of pieces, with no raw bytes, and may run past 10000 bytes by up
    // to one piece's length.
    std::mt19937 random(7u);
    for (int i = 0; i < 5; ++i) {
        QByteArray input;
        while (input.size() < 10000)
            input.append(QByteArray::fromStdString(GetParam().pieces[random() % GetParam().pieces.size()]));
        const QString problem = GetParam().check(input);
        ASSERT_TRUE(problem.isEmpty())
            << problem.toStdString() << " for input " << shown(input).toStdString();
    }
}

// Inputs the fuzzers found, kept so that they stay fixed.
struct FoundCase {
    const char *name;
    QString (*check)(const QByteArray &);
    QByteArray input;
};

// Built with explicit lengths because the bytes hold NULs, which the char-pointer-only constructor
// would stop at.
const FoundCase found[] = {
    // A numeric pattern of a huge width or precision padded or rounded to millions of characters.
    {"HugeWidth", FuzzChecks::displayFormat, QByteArray("\x01\x00777X7\x00%77777777N", 18)},
    {"HugePrecision", FuzzChecks::displayFormat, QByteArray("\x01\x00777X7\x00%1.77777777n", 20)},
};

TEST(FoundByFuzzing, StaysFixed) {
    for (const FoundCase &c : found) {
        // Names the case in any failure; EXPECT lets the remaining cases still run.
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.check(c.input).isEmpty());
    }
}

TEST(FoundByFuzzing, NumericPatternsStayWithinAScreen) {
    // Huge width, huge precision, and both together with a leading minus, all formatting a
    // negative value.
    for (const char *format : {"%77777777N", "%1.77777777n", "%-99999999.99999999n"}) {
        SCOPED_TRACE(format);
        EXPECT_LE(FormatFloat(QString::fromLatin1(format), -1234.5, QLocale::c()).size(), 1024);
    }
}

// Uses each case's name as the suffix, for example
// Readers/RandomInput.HoldsForSeededInputs/Dialect.
INSTANTIATE_TEST_SUITE_P(Readers, RandomInput, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<RandomInputCase> &info) { return info.param.name; });

} // namespace
