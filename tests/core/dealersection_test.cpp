/*
 * Tests TDealerSection, which keeps one dealer's layout values (grid text, last instrument, flags,
 * window rectangle) in a "[LAYOUT <login>]" section of the shared settings file, using
 * IniFileTest's raw read and write. The tests check that saving keeps every other section byte for
 * byte, that dealers do not share a section, that a blank login neither reads nor writes, that a
 * login is escaped before it becomes a section name, and that a damaged value reads as missing.
 */
#include "core/dealersection.h"
#include "core/settingsfile.h"

#include <QFile>
#include <QTemporaryDir>

#include "inifiletest.h"
#include "qstringprinter.h"

#include <gtest/gtest.h>

namespace {

using Key = TDealerSection::Key;

// CRLF line ends and the space after the host must survive the round trip unchanged; the settings
// reader still returns the host trimmed.
const QByteArray PartsKeys = "[DATABASE]\r\nHOST=exchange.local \r\nPORT=5432\r\n\r\n"
                             "[AUTHORIZATION]\r\nLOGIN=dealer\r\n";

using DealerSectionTest = IniFileTest;

TEST_F(DealerSectionTest, RoundTripLeavesThePartsKeysAsTheyWere) {
    writeRaw(PartsKeys);
    // The section saved is "[LAYOUT dealer]", named after the file's LOGIN value, which the later
    // checks open by name.
    TDealerSection section = TDealerSection::ofLastLogin(filePath());
    section.setText(Key::GridDeals, QStringLiteral("DE_ID:0;DE_KOL:120"));
    section.setNumber(Key::LastInstrument, 7);
    section.setFlag(Key::ArchiveOneDay, false);
    // A negative left edge must come back as it was written.
    section.setRect(Key::WindowPlace, QRect(-20, 30, 900, 600));
    ASSERT_TRUE(section.save());

    // The dealer's section is appended after the other keys, with the same CRLF line ends.
    EXPECT_TRUE(readRaw().startsWith(PartsKeys));
    EXPECT_TRUE(readRaw().contains("\r\n[LAYOUT dealer]\r\nGRID_DEALS=DE_ID:0;DE_KOL:120\r\n"));
    const TDealerSection again(filePath(), QStringLiteral("dealer"));
    EXPECT_EQ(again.text(Key::GridDeals), QStringLiteral("DE_ID:0;DE_KOL:120"));
    EXPECT_EQ(again.number(Key::LastInstrument), 7);
    EXPECT_EQ(again.flag(Key::ArchiveOneDay), false);
    EXPECT_EQ(again.rect(Key::WindowPlace), QRect(-20, 30, 900, 600));
    EXPECT_EQ(TSettingsFile(filePath()).value(TSettingsFile::Key::DatabaseHost),
              QStringLiteral("exchange.local"));
}

TEST_F(DealerSectionTest, EachDealerHasASectionOfTheirOwn) {
    TDealerSection first(filePath(), QStringLiteral("first"));
    first.setNumber(Key::LastInstrument, 3);
    ASSERT_TRUE(first.save());
    TDealerSection second(filePath(), QStringLiteral("second"));
    second.setNumber(Key::LastInstrument, 4);
    ASSERT_TRUE(second.save());
    EXPECT_EQ(TDealerSection(filePath(), QStringLiteral("first")).number(Key::LastInstrument), 3);
    EXPECT_EQ(TDealerSection(filePath(), QStringLiteral("second")).number(Key::LastInstrument), 4);
}

// An empty or all-space login is not valid: it reads nothing even though a "[LAYOUT ]" section
// exists, save returns false and the file is left unchanged.
TEST_F(DealerSectionTest, NobodysSectionReadsNothingAndWritesNothing) {
    writeRaw(PartsKeys + "[LAYOUT ]\r\nINSTRUMENT=5\r\n");
    for (const QString &logon : {QString(), QStringLiteral("   ")}) {
        TDealerSection section(filePath(), logon);
        EXPECT_FALSE(section.isValid());
        EXPECT_EQ(section.number(Key::LastInstrument), std::nullopt);
        section.setNumber(Key::LastInstrument, 9);
        EXPECT_FALSE(section.save());
    }
    EXPECT_EQ(readRaw(), PartsKeys + "[LAYOUT ]\r\nINSTRUMENT=5\r\n");
}

struct LogonCase {
    const char *logon;
    const char *section;
};

class DealerSectionNameTest : public testing::TestWithParam<LogonCase> {};

// A login is typed by a person: it must not close the brackets, start a line or name another
// dealer's section.
TEST_P(DealerSectionNameTest, LoginIsWrittenSafely) {
    EXPECT_EQ(TDealerSection::sectionFor(QString::fromUtf8(GetParam().logon)),
              QString::fromUtf8(GetParam().section));
}

// Surrounding spaces are trimmed; ']', a newline, '=' and ';' become '%' plus four hex digits of
// the character code (']' gives %005D), and '%' itself becomes %0025, so a login that looks
// escaped cannot turn into another one. Letters, including Cyrillic ones, digits and '.', '_',
// '-', '@' are kept.
INSTANTIATE_TEST_SUITE_P(
    Logons, DealerSectionNameTest,
    testing::Values(LogonCase{"dealer", "LAYOUT dealer"}, LogonCase{"  dealer  ", "LAYOUT dealer"},
                    LogonCase{"Алишер.K_1-x@b", "LAYOUT Алишер.K_1-x@b"}, LogonCase{"a]b", "LAYOUT a%005Db"},
                    LogonCase{"a\nb", "LAYOUT a%000Ab"}, LogonCase{"a=b;c", "LAYOUT a%003Db%003Bc"},
                    LogonCase{"%005D", "LAYOUT %0025005D"}));

struct DamagedCase {
    Key key;
    const char *value;
};

// Each case writes its own file in a fresh temporary directory.
class DamagedValueTest : public testing::TestWithParam<DamagedCase> {
protected:
    QTemporaryDir m_dir;
};

// A value edited by hand or left by another version reads as missing, so the window keeps its own.
TEST_P(DamagedValueTest, ReadsAsMissing) {
    const QString path = m_dir.filePath(QStringLiteral("Terminal.INI"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Only the key under test gets the damaged value and the others hold valid ones, so a missing
    // result comes from that value alone; lines end in LF, not CRLF.
    file.write(
        "[LAYOUT dealer]\nINSTRUMENT=" +
        QByteArray(GetParam().key == Key::LastInstrument ? GetParam().value : "1") +
        "\nACCOUNTS_HEIGHT=" + QByteArray(GetParam().key == Key::AccountsHeight ? GetParam().value : "30") +
        "\nARCHIVE_ONE_DAY=" + QByteArray(GetParam().key == Key::ArchiveOneDay ? GetParam().value : "1") +
        "\nWINDOW=" + QByteArray(GetParam().key == Key::WindowPlace ? GetParam().value : "0,0,800,600") +
        "\n");
    file.close();
    const TDealerSection section(path, QStringLiteral("dealer"));
    switch (GetParam().key) {
    case Key::LastInstrument:
    case Key::AccountsHeight:
        EXPECT_EQ(section.number(GetParam().key), std::nullopt);
        break;
    case Key::ArchiveOneDay:
        EXPECT_EQ(section.flag(GetParam().key), std::nullopt);
        break;
    // The default branch covers WindowPlace.
    default:
        EXPECT_EQ(section.rect(GetParam().key), std::nullopt);
    }
}

// The last instrument must be a positive decimal integer that fits; the accounts height rejects 0,
// 100000 and hex; the flag rejects "yes", "2" and an empty value; the window needs exactly four
// comma-separated integers, a positive width and height, and no value out of range.
INSTANTIATE_TEST_SUITE_P(
    Values, DamagedValueTest,
    testing::Values(DamagedCase{Key::LastInstrument, ""}, DamagedCase{Key::LastInstrument, "abc"},
                    DamagedCase{Key::LastInstrument, "0"}, DamagedCase{Key::LastInstrument, "-4"},
                    DamagedCase{Key::LastInstrument, "12x"}, DamagedCase{Key::LastInstrument, "1.5"},
                    DamagedCase{Key::LastInstrument, "99999999999999999999"},
                    DamagedCase{Key::AccountsHeight, "0"}, DamagedCase{Key::AccountsHeight, "100000"},
                    DamagedCase{Key::AccountsHeight, "0x20"}, DamagedCase{Key::ArchiveOneDay, "yes"},
                    DamagedCase{Key::ArchiveOneDay, "2"}, DamagedCase{Key::ArchiveOneDay, ""},
                    DamagedCase{Key::WindowPlace, "0,0,800"}, DamagedCase{Key::WindowPlace, "0,0,800,600,1"},
                    DamagedCase{Key::WindowPlace, "0,0,0,600"}, DamagedCase{Key::WindowPlace, "0,0,-800,600"},
                    DamagedCase{Key::WindowPlace, "a,b,c,d"}, DamagedCase{Key::WindowPlace, "0;0;800;600"},
                    DamagedCase{Key::WindowPlace, "99999999,0,800,600"},
                    DamagedCase{Key::WindowPlace, "0,0,800,9999999999"}));

} // namespace
