/*
 * Writes a shell script named ping into a temporary folder and points a PingCommand at it. The
 * script touches a mark file before running its body, so a test can tell whether the program ever
 * started. The tests check which strings IsValidAddress refuses and accepts, that refused ones
 * never start the program, and the exact argument list. They also check that output from both
 * streams arrives in pieces and in full, and that a missing program is reported by the result.
 */
#include "platform/pingcommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A stand-in for ping: leaves a mark that it ran, then runs the given shell body.
class FakePing {
public:
    // The mark is touched before the body, so ran() turns true for any start, even one whose body
    // fails; the owner execute bit lets the process start the script directly.
    explicit FakePing(const QByteArray &body) {
        QFile script(program());
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\ntouch '" + markPath().toUtf8() + "'\n" + body + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_command.setProgram(program());
    }
    QString program() const { return QDir(m_dir.path()).filePath(QStringLiteral("ping")); }
    QString markPath() const { return QDir(m_dir.path()).filePath(QStringLiteral("ran")); }
    bool ran() const { return QFileInfo::exists(markPath()); }

    // Joins every piece the callback gets and counts the calls; ok and pieces are written only
    // when given.
    QString run(const QString &address, bool *ok = nullptr, int *pieces = nullptr) {
        QString output;
        int count = 0;
        const bool result = m_command.run(address, [&](const QString &piece) {
            output += piece;
            ++count;
        });
        if (ok)
            *ok = result;
        if (pieces)
            *pieces = count;
        return output;
    }

private:
    QTemporaryDir m_dir;
    PingCommand m_command;
};

// A host name of full 63-character labels whose last label makes up the length.
QString hostNameOfLength(int length) {
    QStringList labels;
    while (length > 64) {
        labels << QString(63, u'a');
        length -= 64;
    }
    labels << QString(length, u'b');
    return labels.join(u'.');
}

TEST(PingCommand, RefusesWhatIsNotAHostNameOrAddress) {
    // Empty, shell metacharacters, a leading dash, a space, non-ASCII, a newline, an empty label,
    // a 64-character label, a zone suffix, and lengths of 254 and 10000.
    const QString refused[] = {QString(),
                               QStringLiteral("127.0.0.1; touch /tmp/x"),
                               QStringLiteral("-f"),
                               QStringLiteral("-c1000000 localhost"),
                               QStringLiteral("$(id)"),
                               QStringLiteral("`id`"),
                               QStringLiteral("a|b"),
                               QStringLiteral("a&b"),
                               QStringLiteral("host name"),
                               QStringLiteral("биржа.uz"),
                               QStringLiteral("host\nname"),
                               QStringLiteral("a..b"),
                               QStringLiteral("-host"),
                               QString(10000, u'a'),
                               QString(64, u'a') + QStringLiteral(".uz"),
                               QStringLiteral("::1%eth0"),
                               hostNameOfLength(254)};
    FakePing ping("echo never");
    for (const QString &address : refused) {
        EXPECT_FALSE(PingCommand::IsValidAddress(address)) << address.left(40).toStdString();
        bool ok = true;
        // A refused address gives empty output and a false result.
        EXPECT_TRUE(ping.run(address, &ok).isEmpty());
        EXPECT_FALSE(ok);
    }
    // Checked once after every refusal: none of them started the program.
    EXPECT_FALSE(ping.ran());
}

TEST(PingCommand, AcceptsHostNamesAndAddresses) {
    // Includes a trailing dot, upper case, IPv6 forms, a label of exactly 63 characters and a name
    // of exactly 253.
    const QString accepted[] = {QStringLiteral("127.0.0.1"),
                                QStringLiteral("localhost"),
                                QStringLiteral("db-01.birja.uz"),
                                QStringLiteral("DB.BIRJA.UZ."),
                                QStringLiteral("::1"),
                                QStringLiteral("fe80::1:2"),
                                QString(63, u'a') + QStringLiteral(".uz"),
                                hostNameOfLength(253)};
    // Guards the helper, so the 253/254 boundary tested is the one claimed.
    ASSERT_EQ(hostNameOfLength(253).size(), 253);
    for (const QString &address : accepted)
        EXPECT_TRUE(PingCommand::IsValidAddress(address)) << address.toStdString();
}

TEST(PingCommand, PassesTheAddressAsOneBoundedArgument) {
    // The body prints each argument in brackets on its own line, so the output shows the exact
    // argument list.
    FakePing ping("for a in \"$@\"; do echo \"[$a]\"; done");
    bool ok = false;
    const QString output = ping.run(QStringLiteral("db.birja.uz"), &ok);
    EXPECT_TRUE(ok);
    // The address arrives whole as the last argument, after the count and wait options.
    EXPECT_EQ(output, QStringLiteral("[-c]\n[4]\n[-W]\n[2]\n[db.birja.uz]\n"));
}

TEST(PingCommand, HandsOverOutputAsItArrivesAndKeepsAllOfIt) {
    // The sleeps split output into separate reads, and the middle line goes to stderr, so both
    // streams reach the callback in order.
    FakePing ping("echo 'Ответ от 127.0.0.1'; sleep 0.3; echo second >&2; sleep 0.3; echo third");
    int pieces = 0;
    const QString output = ping.run(QStringLiteral("127.0.0.1"), nullptr, &pieces);
    EXPECT_EQ(output, QStringLiteral("Ответ от 127.0.0.1\nsecond\nthird\n"));
    EXPECT_GE(pieces, 2);
}

TEST(PingCommand, LongOutputIsShownWhole) {
    for (int size : {2000, 200000}) {
        // Prints size bytes of 'x' with no newline, so the output length must equal size exactly.
        FakePing ping("head -c " + QByteArray::number(size) + " /dev/zero | tr '\\0' x");
        EXPECT_EQ(ping.run(QStringLiteral("localhost")).size(), size);
    }
}

TEST(PingCommand, MissingProgramIsReportedByTheResult) {
    PingCommand command;
    command.setProgram(QStringLiteral("/nonexistent/ping"));
    bool called = false;
    // A program that cannot start makes run return false before any output is handed over.
    EXPECT_FALSE(command.run(QStringLiteral("localhost"), [&](const QString &) { called = true; }));
    EXPECT_FALSE(called);
}

} // namespace
