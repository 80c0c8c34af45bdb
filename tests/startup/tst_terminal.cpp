#include "terminalfixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

// The real executable on a private virtual display, driven by keys and clicks as a user would.
class TestTerminal : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void cancelledConnectionEndsWithZero();
    void cancelledLoginEndsWithZero();
    void exitFromTheMainWindowEndsWithZeroAndLogsOut();

private:
    void startTerminal();
    // Waits for a visible window with the title and gives it the keyboard; false on timeout.
    bool focusWindow(const QString &title);
    bool windowVisible(const QString &title);
    // Types into the window until it goes away: the first keys can arrive before the window
    // takes them, so they are sent again while it is still there.
    bool typeUntilGone(const QString &title, const QList<QStringList> &commands);
    int xdotool(const QStringList &arguments);
    QProcessEnvironment toolEnvironment() const;
    int finishedExitCode();

    QProcess m_display;
    QString m_displayName;
    QProcess m_terminal;
    std::unique_ptr<TerminalFixture> m_fixture;
};

void TestTerminal::initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("Xvfb and xdotool are needed");
    // Xvfb picks a free display and writes its number to the descriptor given.
    m_display.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("1600x950x24"), QStringLiteral("-nolisten"),
                     QStringLiteral("tcp")});
    QVERIFY(m_display.waitForReadyRead(10000));
    m_displayName = u':' + QString::fromLatin1(m_display.readLine().trimmed());
}

void TestTerminal::cleanupTestCase() {
    m_display.terminate();
    m_display.waitForFinished(5000);
}

void TestTerminal::init() {
    if (!TestExchange::available())
        QSKIP("no exchange cluster");
    m_fixture = std::make_unique<TerminalFixture>();
    m_fixture->acceptTerminalVersion();
}

void TestTerminal::cleanup() {
    if (m_terminal.state() != QProcess::NotRunning) {
        m_terminal.kill();
        m_terminal.waitForFinished();
    }
    m_fixture.reset();
}

void TestTerminal::startTerminal() {
    // The settings file lives beside the executable, so the terminal runs from the fixture's folder.
    const QString program =
        QFileInfo(m_fixture->settingsPath()).dir().filePath(QStringLiteral("derivatives"));
    QFile::remove(program);
    QVERIFY(QFile::copy(QStringLiteral(TERMINAL_EXECUTABLE), program));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_displayName);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_terminal.setProcessEnvironment(env);
    m_terminal.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_terminal.start(program, {});
    QVERIFY(m_terminal.waitForStarted());
}

QProcessEnvironment TestTerminal::toolEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_displayName);
    // xdotool matches the Russian titles through the locale, whatever the caller's is.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

int TestTerminal::xdotool(const QStringList &arguments) {
    QProcess tool;
    tool.setProcessEnvironment(toolEnvironment());
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(5000);
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

bool TestTerminal::windowVisible(const QString &title) {
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    u'^' + title + u'$'}) == 0;
}

bool TestTerminal::typeUntilGone(const QString &title, const QList<QStringList> &commands) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!focusWindow(title))
            return false;
        for (const QStringList &command : commands)
            xdotool(command);
        for (int wait = 0; wait < 30; ++wait) {
            QTest::qWait(100);
            if (!windowVisible(title))
                return true;
        }
    }
    return false;
}

bool TestTerminal::focusWindow(const QString &title) {
    QProcess search;
    search.setProcessEnvironment(toolEnvironment());
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--name"), u'^' + title + u'$'});
    if (!search.waitForFinished(20000)) {
        search.kill();
        search.waitForFinished();
        return false;
    }
    const QString window = QString::fromLatin1(search.readAllStandardOutput()).split(u'\n').first().trimmed();
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    QTest::qWait(300);
    return true;
}

int TestTerminal::finishedExitCode() {
    // The end may already have been seen while the test waited between keys.
    if (m_terminal.state() != QProcess::NotRunning && !m_terminal.waitForFinished(20000)) {
        m_terminal.kill();
        m_terminal.waitForFinished();
        return -1;
    }
    return m_terminal.exitStatus() == QProcess::NormalExit ? m_terminal.exitCode() : -2;
}

void TestTerminal::cancelledConnectionEndsWithZero() {
    startTerminal();
    QVERIFY(
        typeUntilGone(QStringLiteral(" Подключение"), {{QStringLiteral("key"), QStringLiteral("Escape")}}));
    QCOMPARE(finishedExitCode(), 0);
    QVERIFY(!QFile::exists(m_fixture->settingsPath()));
}

void TestTerminal::cancelledLoginEndsWithZero() {
    m_fixture->writeSettings(m_fixture->host(), m_fixture->port());
    startTerminal();
    // Both values are stored, so Enter connects at once.
    QVERIFY(
        typeUntilGone(QStringLiteral(" Подключение"), {{QStringLiteral("key"), QStringLiteral("Return")}}));
    QVERIFY(
        typeUntilGone(QStringLiteral(" Авторизация"), {{QStringLiteral("key"), QStringLiteral("Escape")}}));
    QCOMPARE(finishedExitCode(), 0);
    QCOMPARE(m_fixture->setting(QStringLiteral("DATABASE"), QStringLiteral("HOST")), m_fixture->host());
    QCOMPARE(m_fixture->scalar(QStringLiteral("SELECT count(*) FROM d_prot WHERE pr_type = 8")),
             QStringLiteral("0"));
}

void TestTerminal::exitFromTheMainWindowEndsWithZeroAndLogsOut() {
    const int code =
        m_fixture->addDealer(QStringLiteral("dealer"), QStringLiteral("Parol-1"), QStringLiteral("Дилер"));
    m_fixture->writeSettings(m_fixture->host(), m_fixture->port(), QStringLiteral("dealer"));
    startTerminal();
    QVERIFY(
        typeUntilGone(QStringLiteral(" Подключение"), {{QStringLiteral("key"), QStringLiteral("Return")}}));
    // The remembered name puts the cursor into the password field.
    QVERIFY(
        typeUntilGone(QStringLiteral(" Авторизация"), {{QStringLiteral("key"), QStringLiteral("ctrl+a")},
                                                       {QStringLiteral("type"), QStringLiteral("Parol-1")},
                                                       {QStringLiteral("key"), QStringLiteral("Return")}}));
    // "Выход" sits at the right end of the top bar of the maximised window.
    QVERIFY(typeUntilGone(QStringLiteral("Деривативы"),
                          {{QStringLiteral("mousemove"), QStringLiteral("1560"), QStringLiteral("24"),
                            QStringLiteral("click"), QStringLiteral("1")}}));
    QCOMPARE(finishedExitCode(), 0);
    QCOMPARE(m_fixture->scalar(
                 QStringLiteral("SELECT count(*) FROM d_prot WHERE pr_type = 8 AND pr_user = %1").arg(code)),
             QStringLiteral("1"));
}

QTEST_GUILESS_MAIN(TestTerminal)
#include "tst_terminal.moc"
