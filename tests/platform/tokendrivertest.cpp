/*
 * Checks that SystemTokenDriverCheck counts a driver as installed only when a file named by
 * TokenDriverClassId exists in its folder, and that a missing folder means no driver.
 */
#include "platform/systemtokendrivercheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(SystemTokenDriverCheck, RegisteredOnlyWhenTheClassFileExists) {
    QTemporaryDir folder;
    // Built before any file exists and asked again after each file appears, so isInstalled reads
    // the folder on every call.
    const SystemTokenDriverCheck check(folder.path());
    EXPECT_FALSE(check.isInstalled());

    // A name in the same shape but not the class id must not count.
    QFile other(QDir(folder.path()).filePath(QStringLiteral("{00000000-0000-0000-0000-000000000000}")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    EXPECT_FALSE(check.isInstalled());

    QFile registration(QDir(folder.path()).filePath(QString::fromUtf16(TokenDriverClassId)));
    ASSERT_TRUE(registration.open(QIODevice::WriteOnly));
    EXPECT_TRUE(check.isInstalled());
}

TEST(SystemTokenDriverCheck, MissingFolderMeansNoDriver) {
    EXPECT_FALSE(SystemTokenDriverCheck(QStringLiteral("/nonexistent/derivatives/drivers")).isInstalled());
}

} // namespace
