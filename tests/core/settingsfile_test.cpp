/*
 * Checks TSettingsFile against a settings file written and read byte for byte in a temporary
 * folder. Reading a missing file gives empty values or built-in defaults and leaves no file
 * behind. A write changes only the line of its key, or adds the key to its section, and keeps
 * comments, order and line endings. Files from other tools are read with a byte-order mark, any
 * letter case of names, quoted values and repeated sections. Writes that fail, or whose text would
 * change the file's layout, are reported as false.
 */
#include "core/settingsfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "inifiletest.h"
#include "qstringprinter.h"

#include <gtest/gtest.h>

namespace {

using Key = TSettingsFile::Key;

using SettingsFileTest = IniFileTest;

// Only the schema user, schema password and service name have defaults; the other keys read empty.
TEST_F(SettingsFileTest, MissingFileReadsEmptyOrTheDefault) {
    const TSettingsFile settings(filePath());
    EXPECT_EQ(settings.read(QStringLiteral("DATABASE"), QStringLiteral("HOST")), QString());
    EXPECT_EQ(settings.value(Key::DatabaseHost), QString());
    EXPECT_EQ(settings.value(Key::DatabasePort), QString());
    EXPECT_EQ(settings.value(Key::AuthorizationLogin), QString());
    EXPECT_EQ(settings.value(Key::DatabaseSchemaUser), QStringLiteral("DERIVA"));
    EXPECT_EQ(settings.value(Key::DatabaseSchemaPassword), QStringLiteral("TRADER"));
    EXPECT_EQ(settings.value(Key::DatabaseServiceName), QStringLiteral("BIRJADB"));
    EXPECT_FALSE(QFile::exists(filePath()));
}

TEST_F(SettingsFileTest, ValueIsWrittenAsTypedAndReadTrimmed) {
    TSettingsFile settings(filePath());
    ASSERT_TRUE(settings.setValue(Key::DatabaseHost, QStringLiteral("10.0.0.1 ")));
    ASSERT_TRUE(settings.setValue(Key::DatabasePort, QStringLiteral("1521")));
    ASSERT_TRUE(settings.setValue(Key::AuthorizationLogin, QStringLiteral("Иванов")));

    EXPECT_EQ(
        readRaw(),
        QStringLiteral("[DATABASE]\nHOST=10.0.0.1 \nPORT=1521\n\n[AUTHORIZATION]\nLOGIN=Иванов\n").toUtf8());
    const TSettingsFile reread(filePath());
    EXPECT_EQ(reread.value(Key::DatabaseHost), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(reread.read(QStringLiteral("AUTHORIZATION"), QStringLiteral("LOGIN")),
              QStringLiteral("Иванов"));
}

// The lowercase "host = old" is found and rewritten in place as "HOST=db.example". PORT, absent
// before, goes after the last key of its section and ahead of the blank line, using the file's own
// "\r\n" endings. The hand-written comment and the other section keep their bytes.
TEST_F(SettingsFileTest, RewritingAKeyLeavesTheRestOfTheFileAlone) {
    writeRaw("; written by hand\r\n[DATABASE]\r\nhost = old\r\nSCHEMA_USER=OTHER\r\n\r\n[AUTHORIZATION]\r\n"
             "LOGIN=trader\r\n");
    TSettingsFile settings(filePath());
    ASSERT_TRUE(settings.setValue(Key::DatabaseHost, QStringLiteral("db.example")));
    ASSERT_TRUE(settings.setValue(Key::DatabasePort, QStringLiteral("5432")));

    EXPECT_EQ(readRaw(),
              QByteArray("; written by hand\r\n[DATABASE]\r\nHOST=db.example\r\nSCHEMA_USER=OTHER\r\n"
                         "PORT=5432\r\n\r\n[AUTHORIZATION]\r\nLOGIN=trader\r\n"));
    EXPECT_EQ(settings.value(Key::DatabaseSchemaUser), QStringLiteral("OTHER"));
}

// The byte-order mark is skipped, and "[database]" counts as the DATABASE section. Quotes are
// removed and the text inside them trimmed. PORT under AUTHORIZATION does not belong to DATABASE,
// and the later repeated DATABASE section is ignored.
TEST_F(SettingsFileTest, ReadsFilesWrittenByOtherTools) {
    writeRaw(
        "\xEF\xBB\xBF[database]\nHOST=\" 10.0.0.1 \"\n[AUTHORIZATION]\nPORT=9\n[DATABASE]\nPORT = 15 \n");
    const TSettingsFile settings(filePath());
    EXPECT_EQ(settings.value(Key::DatabaseHost), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(settings.value(Key::DatabasePort), QString()); // only the first section of that name counts
    EXPECT_EQ(settings.read(QStringLiteral("AUTHORIZATION"), QStringLiteral("port")), QStringLiteral("9"));
}

// Three ways a write cannot land: a folder that does not exist, a path below a regular file, and a
// path that is itself a directory.
TEST_F(SettingsFileTest, FailedWritesAreReported) {
    const QString missingDir =
        QDir(QFileInfo(filePath()).path()).filePath(QStringLiteral("absent/Terminal.INI"));
    EXPECT_FALSE(TSettingsFile(missingDir).setValue(Key::DatabaseHost, QStringLiteral("h")));

    writeRaw("[DATABASE]\nHOST=h\n");
    const QString underAFile = filePath() + QStringLiteral("/Terminal.INI");
    EXPECT_FALSE(TSettingsFile(underAFile).setValue(Key::DatabaseHost, QStringLiteral("h")));

    const QString aDirectory = QFileInfo(filePath()).path();
    EXPECT_FALSE(TSettingsFile(aDirectory).setValue(Key::DatabaseHost, QStringLiteral("h")));
}

// Each refused write must leave the file exactly as it was. A newline in a value, a bracket or
// newline in a section name, an '=' in a key, and a key that starts with '[' after leading
// whitespace are all refused.
TEST_F(SettingsFileTest, ANameOrValueThatWouldChangeTheFilesShapeIsRefused) {
    writeRaw("[DATABASE]\nHOST=h\n");
    TSettingsFile settings(filePath());
    EXPECT_FALSE(settings.setValue(Key::DatabaseHost, QStringLiteral("x\nSCHEMA_USER=postgres")));
    EXPECT_FALSE(settings.write(QStringLiteral("DATABASE]\n[X"), QStringLiteral("K"), QStringLiteral("v")));
    EXPECT_FALSE(settings.write(QStringLiteral("DATABASE"), QStringLiteral("A=B"), QStringLiteral("v")));
    // A key that reads back as a section header would move every later key of the section.
    for (const QString &header :
         {QStringLiteral("[X]"), QStringLiteral("  [X]"), QStringLiteral("\t[DATABASE]")})
        EXPECT_FALSE(settings.write(QStringLiteral("DATABASE"), header, QStringLiteral("v")))
            << header.toStdString();
    EXPECT_EQ(readRaw(), QByteArray("[DATABASE]\nHOST=h\n"));
}

// Only the last suffix of the file name is replaced, and dots in folder names do not count.
// "a.b.exe" becomes "a.b.INI", and "derivatives" under "my.app" just gains ".INI".
TEST(SettingsFilePath, ReplacesTheExecutablesExtension) {
    EXPECT_EQ(TSettingsFile::pathForExecutable(QStringLiteral("/opt/trade/Terminal.exe")),
              QStringLiteral("/opt/trade/Terminal.INI"));
    EXPECT_EQ(TSettingsFile::pathForExecutable(QStringLiteral("/opt/my.app/derivatives")),
              QStringLiteral("/opt/my.app/derivatives.INI"));
    EXPECT_EQ(TSettingsFile::pathForExecutable(QStringLiteral("/opt/a.b.exe")),
              QStringLiteral("/opt/a.b.INI"));
}

} // namespace
