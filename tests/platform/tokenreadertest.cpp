/*
 * Tests reading a token serial through a library loaded from the folder set by
 * SetTokenLibraryFolder, using libraries built with and without the third function.
 */
#include "platform/ikeyapi.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class TokenReaderTest : public ::testing::Test {
protected:
    // Clears the folder after each test, so no later test inherits one.
    void TearDown() override { SetTokenLibraryFolder(QString()); }
};

TEST(FormatSerialPart, FourUpperCaseHexDigits) {
    const struct {
        quint16 value;
        const char *text;
    } cases[] = {{10, "000A"}, {4096, "1000"}, {0, "0000"}, {65535, "FFFF"}, {0xabc, "0ABC"}};
    for (const auto &c : cases)
        EXPECT_EQ(FormatSerialPart(c.value), QString::fromLatin1(c.text)) << c.value;
}

TEST_F(TokenReaderTest, ReadsTheFourPartsInOrder) {
    SetTokenLibraryFolder(QStringLiteral(FAKE_TOKEN_FULL_DIR));
    // Preset to 1 so the test sees that all four parts are written.
    quint16 parts[4] = {1, 1, 1, 1};
    ASSERT_TRUE(ReadTokenSerialParts(parts[0], parts[1], parts[2], parts[3]));
    EXPECT_EQ(parts[0], 0x1A2B);
    EXPECT_EQ(parts[1], 10);
    EXPECT_EQ(parts[2], 0);
    EXPECT_EQ(parts[3], 0xFFFF);
    EXPECT_EQ(GetTokenSerialText(), QStringLiteral("1A2B-000A-0000-FFFF"));
}

// A failed read leaves the parts as they were, while the text falls back to all zeros.
TEST_F(TokenReaderTest, MissingLibraryGivesTheZeroSerialAndLeavesThePartsAlone) {
    QTemporaryDir empty;
    SetTokenLibraryFolder(empty.path());
    quint16 parts[4] = {7, 7, 7, 7};
    EXPECT_FALSE(ReadTokenSerialParts(parts[0], parts[1], parts[2], parts[3]));
    EXPECT_EQ(parts[0], 7);
    EXPECT_EQ(parts[3], 7);
    EXPECT_EQ(GetTokenSerialText(), QStringLiteral("0000-0000-0000-0000"));
}

// A library lacking one function gives FunctionMissing and an empty text, unlike a missing
// library, which gives the zero serial.
TEST_F(TokenReaderTest, LibraryWithoutOneFunctionGivesNoSerial) {
    SetTokenLibraryFolder(QStringLiteral(FAKE_TOKEN_WITHOUT_SN3_DIR));
    quint16 parts[4] = {7, 7, 7, 7};
    EXPECT_EQ(ReadTokenSerial(parts[0], parts[1], parts[2], parts[3]), TokenReadResult::FunctionMissing);
    EXPECT_EQ(parts[0], 7);
    EXPECT_TRUE(GetTokenSerialText().isEmpty());
}

} // namespace
