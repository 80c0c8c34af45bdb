/*
 * Qt Test cases for the ping dialog TfrmPing, with messages caught by a recording message box
 * instead of shown. Before each test, init empties the recorded messages and deletes the run-count
 * file. useFakePing then points the dialog's ping command at a shell script in a temporary
 * directory. That script appends one line to the count file per run and echoes a line ending with
 * its fifth argument. The tests cover three cases: the support text shown before any run, output
 * that replaces rather than accumulates, and hosts that must raise one message without the program
 * ever starting.
 */
#include "platform/recordingmessagebox.h"
#include "startup/tfrmping.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class TestPing : public QObject {
    Q_OBJECT

private slots:
    // Installed once for the whole run; every test reads shown() and lastText() from it.
    void initTestCase() { m_box = RecordingMessageBox::install(); }
    void init();

    void opensWithTheSupportText();
    void outputReplacesTheTextEachTime();
    void badAddressIsRefusedAndNothingRuns_data();
    void badAddressIsRefusedAndNothingRuns();

private:
    // A stand-in for ping that counts its runs and prints its arguments.
    void useFakePing(TfrmPing &dialog);
    int runs() const;

    RecordingMessageBox *m_box = nullptr;
    QTemporaryDir m_dir;
};

void TestPing::init() {
    m_box->clear();
    // Removing the file makes runs() report 0 until the script runs again in this test.
    QFile::remove(QDir(m_dir.path()).filePath(QStringLiteral("runs")));
}

void TestPing::useFakePing(TfrmPing &dialog) {
    const QString program = QDir(m_dir.path()).filePath(QStringLiteral("ping"));
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The count-file path is wrapped in single quotes so the shell takes it as one word; each run
    // adds one "x" line, and the echoed line carries the fifth argument the dialog passes.
    script.write("#!/bin/sh\necho x >> '" + QDir(m_dir.path()).filePath(QStringLiteral("runs")).toUtf8() +
                 "'\necho \"Обмен пакетами с $5\"\n");
    script.close();
    // Owner-executable, so the dialog can start the script directly by its path through the
    // shebang line.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Only the program is replaced; the arguments the dialog builds for the host stay its own.
    dialog.pingCommand().setProgram(program);
}

int TestPing::runs() const {
    QFile file(QDir(m_dir.path()).filePath(QStringLiteral("runs")));
    // One "x" per run, so the count of x characters is the run count; a file that cannot be opened
    // means no run yet and gives 0.
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('x')) : 0;
}

void TestPing::opensWithTheSupportText() {
    TfrmPing dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Проверка связи с PING"));
    dialog.Host = QStringLiteral("db.birja.uz");
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Проверка связи с db.birja.uz"));
    // The support text must be exactly five lines: an indented sentence ending ").", a blank line,
    // the heading, then two indented numbers starting with "+".
    const QStringList lines = dialog.mmPingResult->toPlainText().split(u'\n');
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines[0].startsWith(QStringLiteral("  ")) && lines[0].endsWith(QStringLiteral(").")));
    QVERIFY(lines[1].isEmpty());
    QCOMPARE(lines[2], QStringLiteral("Телефонные номера отдела по технической поддержке:"));
    QVERIFY(lines[3].startsWith(QStringLiteral("  +")));
    QVERIFY(lines[4].startsWith(QStringLiteral("  +")));
}

void TestPing::outputReplacesTheTextEachTime() {
    TfrmPing dialog;
    useFakePing(dialog);
    dialog.Host = QStringLiteral("127.0.0.1");
    dialog.show();
    QTest::mouseClick(dialog.btSendRequest, Qt::LeftButton);
    QCOMPARE(dialog.mmPingResult->toPlainText(), QStringLiteral("Обмен пакетами с 127.0.0.1\n"));
    QTest::mouseClick(dialog.btSendRequest, Qt::LeftButton);
    // The second click must leave the same text, not two copies, while runs() below proves the
    // script really ran twice.
    QCOMPARE(dialog.mmPingResult->toPlainText(), QStringLiteral("Обмен пакетами с 127.0.0.1\n"));
    QCOMPARE(runs(), 2);
    QVERIFY(dialog.btSendRequest->isEnabled());
    QVERIFY(m_box->shown().isEmpty());
}

void TestPing::badAddressIsRefusedAndNothingRuns_data() {
    QTest::addColumn<QString>("host");
    // Each row must be refused before the program starts: shell metacharacters, command
    // substitution, a leading dash read as an option, an option placed before a host, an overlong
    // name and a non-Latin domain.
    QTest::newRow("shell characters") << "127.0.0.1 && rm -rf ~";
    QTest::newRow("command substitution") << "$(reboot)";
    QTest::newRow("option") << "-f";
    QTest::newRow("option glued to a host") << "-c999999999 127.0.0.1";
    QTest::newRow("ten thousand characters") << QString(10000, u'a');
    QTest::newRow("non-Latin") << "биржа.уз";
}

void TestPing::badAddressIsRefusedAndNothingRuns() {
    QFETCH(QString, host);
    TfrmPing dialog;
    useFakePing(dialog);
    dialog.Host = host;
    dialog.show();
    QTest::mouseClick(dialog.btSendRequest, Qt::LeftButton);
    // Exactly one message, carrying this caption and mentioning an IP address; the output stays
    // empty and the count file is never written.
    QCOMPARE(m_box->shown().size(), 1);
    QCOMPARE(m_box->shown().first().caption, QStringLiteral("Сообщение"));
    QVERIFY(m_box->lastText().contains(QStringLiteral("IP-адрес")));
    QVERIFY(dialog.mmPingResult->toPlainText().isEmpty());
    QCOMPARE(runs(), 0);
}

QTEST_MAIN(TestPing)
#include "tst_ping.moc"
