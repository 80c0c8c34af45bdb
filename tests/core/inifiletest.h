#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A settings file of the test's own in a folder that goes with it, written and read byte for
// byte, so that a test sees exactly what the writer left.
class IniFileTest : public testing::Test {
protected:
    QString filePath() const { return m_dir.filePath(QStringLiteral("Terminal.INI")); }

    void writeRaw(const QByteArray &data) const {
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    QByteArray readRaw() const {
        QFile file(filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
};
