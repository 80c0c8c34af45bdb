/*
 * Tests the login dialog TfrmAvtorizatsiya against a live test exchange. Each init builds a fresh
 * TerminalFixture with prepareLogin, registers a token driver, and points the token library at an
 * empty folder; cleanup clears that folder setting. Tests add dealers, press Log In through
 * pressLogIn, and read the Authorized flag, the global AppUser, the recorded boxes, the settings
 * file and d_work. The token test runs one login per row of token_data, each row combining token
 * requirement, driver, library folder and registered serial.
 */
#include "core/globalvars.h"
#include "db/tdm.h"
#include "platform/ikeyapi.h"
#include "platform/recordingmessagebox.h"
#include "platform/systemtokendrivercheck.h"
#include "startup/tfrmavtorizatsiya.h"
#include "terminalfixture.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Message texts that several tests compare against.
const QString OtherToken = QStringLiteral("Ваш пользователь зарегистрирован с другим токеном");
const QString WrongLogin = QStringLiteral("Неверное имя пользователя или пароль");

} // namespace

class TestLogin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_box = RecordingMessageBox::install(); }
    void init();
    void cleanup();

    void rememberedNameLetsEnterLogIn();
    void blankFieldIsRefused_data();
    void blankFieldIsRefused();
    void acceptedLoginKeepsTheUserAndTheTrimmedName();
    void refusedAttemptStillOverwritesTheUser();
    void refusedThenAcceptedKeepsTheAcceptedUser();
    void refusedVersionKeepsTheDialogOpen();
    void token_data();
    void token();
    void unwritableSettingsKeepTheDialogOpen();

private:
    void installDriver(bool installed);
    void pressLogIn(TfrmAvtorizatsiya &dialog, const QString &logon, const QString &password);

    RecordingMessageBox *m_box = nullptr;
    std::unique_ptr<TerminalFixture> m_fixture;
    // m_drivers holds the driver registration file. m_noLibrary is never written, so by default no
    // token library is found in it.
    QTemporaryDir m_drivers;
    QTemporaryDir m_noLibrary;
};

void TestLogin::init() {
    if (!TestExchange::available())
        QSKIP("no exchange cluster");
    m_box->clear();
    m_fixture = std::make_unique<TerminalFixture>();
    m_fixture->prepareLogin();
    installDriver(true);
    // Tests that need a library set their own folder after this.
    SetTokenLibraryFolder(m_noLibrary.path());
}

void TestLogin::cleanup() {
    m_fixture.reset();
    // Clears the library folder so that no folder from this run stays set.
    SetTokenLibraryFolder(QString());
}

void TestLogin::installDriver(bool installed) {
    // The registration is an empty file named after TokenDriverClassId in m_drivers. Only whether
    // it exists changes.
    const QString registration = QDir(m_drivers.path()).filePath(QString::fromUtf16(TokenDriverClassId));
    if (installed) {
        QFile file(registration);
        // QVERIFY returns from this helper only, so a failed create marks the test failed while
        // the caller goes on.
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QFile::remove(registration);
    }
    // A new check is installed on every call, reading this folder rather than the system's, so it
    // sees the state just set.
    TokenDriverCheck::setInstance(std::make_unique<SystemTokenDriverCheck>(m_drivers.path()));
}

void TestLogin::pressLogIn(TfrmAvtorizatsiya &dialog, const QString &logon, const QString &password) {
    dialog.edUserName->setText(logon);
    dialog.edPassword->setText(password);
    QTest::mouseClick(dialog.btLogIn, Qt::LeftButton);
}

void TestLogin::rememberedNameLetsEnterLogIn() {
    m_fixture->addDealer(QStringLiteral("dealer"), QStringLiteral("Parol-1"), QStringLiteral("Дилер"));
    m_fixture->writeSettings(QString(), QString(), QStringLiteral("  dealer "));
    TfrmAvtorizatsiya dialog;
    m_fixture->showDialog(dialog);
    QCOMPARE(dialog.windowTitle(), QStringLiteral(" Авторизация"));
    // A stored login with spaces around it shows trimmed, and focus goes straight to the password.
    QCOMPARE(dialog.edUserName->text(), QStringLiteral("dealer"));
    QCOMPARE(dialog.focusWidget(), dialog.edPassword);
    QCOMPARE(dialog.edPassword->echoMode(), QLineEdit::Password);

    QTest::keyClicks(dialog.edPassword, QStringLiteral("Parol-1"));
    // Return in the password field logs in without touching the button.
    QTest::keyClick(dialog.edPassword, Qt::Key_Return);
    QVERIFY(dialog.Authorized);
    QVERIFY(m_box->shown().isEmpty());
}

void TestLogin::blankFieldIsRefused_data() {
    QTest::addColumn<QString>("logon");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("focus");
    QTest::newRow("no name") << ""
                             << "Parol-1"
                             << "Введите имя пользователя!!!"
                             << "edUserName";
    QTest::newRow("blank name") << "   "
                                << "Parol-1"
                                << "Введите имя пользователя!!!"
                                << "edUserName";
    QTest::newRow("blank password") << "dealer"
                                    << "  "
                                    << "Введите пароль пользователя!!!"
                                    << "edPassword";
}

void TestLogin::blankFieldIsRefused() {
    QFETCH(QString, logon);
    QFETCH(QString, password);
    QFETCH(QString, text);
    QFETCH(QString, focus);
    TfrmAvtorizatsiya dialog;
    m_fixture->showDialog(dialog);
    pressLogIn(dialog, logon, password);
    QCOMPARE(m_box->shown().size(), 1);
    QCOMPARE(m_box->shown().first().caption, QStringLiteral("Сообщение"));
    QCOMPARE(m_box->lastText(), text);
    QCOMPARE(dialog.focusWidget()->objectName(), focus);
    QVERIFY(!dialog.Authorized);
}

void TestLogin::acceptedLoginKeepsTheUserAndTheTrimmedName() {
    const int code = m_fixture->addDealer(QStringLiteral("dealer"), QStringLiteral("Parol-1"),
                                          QStringLiteral("Каримов Азиз"));
    TfrmAvtorizatsiya dialog;
    m_fixture->showDialog(dialog);
    // Spaces surround both the name and the password. The login still succeeds and the name is
    // saved trimmed.
    pressLogIn(dialog, QStringLiteral("  dealer  "), QStringLiteral(" Parol-1 "));

    QVERIFY(m_box->shown().isEmpty());
    QVERIFY(dialog.Authorized);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(AppUser.us_cod, code);
    QCOMPARE(AppUser.us_ccl, TerminalFixture::Participant);
    QCOMPARE(AppUser.ln_sname, QStringLiteral("Каримов Азиз"));
    QVERIFY(!AppUser.tb_sost.isEmpty());
    QCOMPARE(m_fixture->setting(QStringLiteral("AUTHORIZATION"), QStringLiteral("LOGIN")),
             QStringLiteral("dealer"));
    // Exactly one d_work row exists for the dealer after the login.
    QCOMPARE(m_fixture->scalar(QStringLiteral("SELECT count(*) FROM d_work WHERE wr_userid = %1").arg(code)),
             QStringLiteral("1"));
    // The session is the dealer's and can be bound again after a loss; the token stays in memory.
    QVERIFY(DM->IsBound());
    QCOMPARE(
        m_fixture->scalar(
            QStringLiteral("SELECT count(*) FROM d_work WHERE wr_userid = %1 AND wr_resume_hash IS NOT NULL")
                .arg(code)),
        QStringLiteral("1"));
    // No run of 32 hex digits appears in the settings file, so nothing of that form was written
    // there.
    QVERIFY(!QRegularExpression(QStringLiteral("[0-9A-Fa-f]{32}"))
                 .match(QString::fromUtf8(m_fixture->settingsBytes()))
                 .hasMatch());
}

void TestLogin::refusedAttemptStillOverwritesTheUser() {
    m_fixture->addDealer(QStringLiteral("dealer"), QStringLiteral("Parol-1"), QStringLiteral("Дилер"));
    // logIn uses a dialog of its own, so the refusal below happens in a fresh dialog.
    QVERIFY(m_fixture->logIn(QStringLiteral("dealer"), QStringLiteral("Parol-1")));
    QVERIFY(AppUser.us_cod > 0);
    // The file as left by the accepted login, compared afterwards to show the refusal writes
    // nothing.
    const QByteArray settings = m_fixture->settingsBytes();

    TfrmAvtorizatsiya dialog;
    m_fixture->showDialog(dialog);
    pressLogIn(dialog, QStringLiteral("dealer"), QStringLiteral("wrong"));
    QCOMPARE(m_box->lastText(), WrongLogin);
    QVERIFY(!dialog.Authorized);
    QVERIFY(dialog.isVisible());
    // The refused call returned no user, and that is what the session user now holds.
    QCOMPARE(AppUser.us_cod, 0);
    QCOMPARE(AppUser.us_ccl, 0);
    QVERIFY(AppUser.ln_sname.isEmpty());
    QCOMPARE(m_fixture->settingsBytes(), settings);
}

void TestLogin::refusedThenAcceptedKeepsTheAcceptedUser() {
    const int code =
        m_fixture->addDealer(QStringLiteral("dealer"), QStringLiteral("Parol-1"), QStringLiteral("Дилер"));
    TfrmAvtorizatsiya dialog;
    m_fixture->showDialog(dialog);
    pressLogIn(dialog, QStringLiteral("dealer"), QStringLiteral("wrong"));
    QVERIFY(!dialog.Authorized);
    // The same dialog accepts on the second press. The box count of 1 is the refusal's message
    // alone.
    pressLogIn(dialog, QStringLiteral("dealer"), QStringLiteral("Parol-1"));
    QVERIFY(dialog.Authorized);
    QCOMPARE(AppUser.us_cod, code);
    QCOMPARE(AppUser.ln_sname, QStringLiteral("Дилер"));
    QCOMPARE(m_box->shown().size(), 1);
}

void TestLogin::refusedVersionKeepsTheDialogOpen() {
    const int code =
        m_fixture->addDealer(QStringLiteral("dealer"), QStringLiteral("Parol-1"), QStringLiteral("Дилер"));
    // The test expects the refusal text below, so the version removed here must be the one
    // acceptTerminalVersion admitted for this terminal.
    m_fixture->exec(QStringLiteral("DELETE FROM d_appver WHERE av_ver = 3"));
    m_fixture->exec(QStringLiteral("INSERT INTO d_appver (av_ver) VALUES (4) ON CONFLICT DO NOTHING"));
    TfrmAvtorizatsiya dialog;
    m_fixture->showDialog(dialog);
    pressLogIn(dialog, QStringLiteral("dealer"), QStringLiteral("Parol-1"));
    QCOMPARE(m_box->lastText(),
             QStringLiteral("Версия программы устарела или не допущена к работе. Обновите терминал"));
    QVERIFY(!dialog.Authorized);
    QVERIFY(dialog.isVisible());
    // AppUser already holds the dealer, while the login name is not saved.
    QCOMPARE(AppUser.us_cod, code);
    QVERIFY(m_fixture->setting(QStringLiteral("AUTHORIZATION"), QStringLiteral("LOGIN")).isEmpty());
}

void TestLogin::token_data() {
    QTest::addColumn<bool>("needsToken");
    QTest::addColumn<bool>("driver");
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("registered");
    QTest::addColumn<QString>("text");

    // Library folders supplied by the build. Per the row names, the second lacks a function the
    // login needs.
    const QString full = QStringLiteral(FAKE_TOKEN_FULL_DIR);
    const QString broken = QStringLiteral(FAKE_TOKEN_WITHOUT_SN3_DIR);
    const QString zero = QStringLiteral("0000-0000-0000-0000");
    const QString serial = QStringLiteral("1A2B-000A-0000-FFFF");
    // An empty text means the login must succeed with no box shown.
    QTest::newRow("no token needed") << false << false << QString() << QString() << QString();
    // Without the driver the login fails with the driver message, even though the serial matches.
    QTest::newRow("driver missing") << true << false << full << serial
                                    << "Не установлен драйвер устройства(iKEY1000)";
    QTest::newRow("matching token") << true << true << full << serial << QString();
    // The same serial registered in lower case is refused, so serials are compared as exact text.
    QTest::newRow("registered in lower case") << true << true << full << serial.toLower() << OtherToken;
    QTest::newRow("another token") << true << true << full << "1A2B-000A-0000-FFFE" << OtherToken;
    QTest::newRow("nothing registered") << true << true << full << QString() << OtherToken;
    QTest::newRow("library missing, zero serial registered")
        << true << true << QString() << zero << QString();
    QTest::newRow("library missing, serial registered") << true << true << QString() << serial << OtherToken;
    QTest::newRow("library lacks a function, zero serial registered")
        << true << true << broken << zero << OtherToken;
    QTest::newRow("library lacks a function, nothing registered")
        << true << true << broken << QString() << OtherToken;
}

void TestLogin::token() {
    QFETCH(bool, needsToken);
    QFETCH(bool, driver);
    QFETCH(QString, library);
    QFETCH(QString, registered);
    QFETCH(QString, text);
    m_fixture->addDealer(QStringLiteral("dealer"), QStringLiteral("Parol-1"), QStringLiteral("Дилер"),
                         needsToken, registered);
    installDriver(driver);
    // A row without a library keeps the empty folder set in init.
    if (!library.isEmpty())
        SetTokenLibraryFolder(library);

    TfrmAvtorizatsiya dialog;
    m_fixture->showDialog(dialog);
    pressLogIn(dialog, QStringLiteral("dealer"), QStringLiteral("Parol-1"));
    // Authorized holds exactly when no message is expected. lastText is compared too, so a
    // successful row must show no box.
    QCOMPARE(dialog.Authorized, text.isEmpty());
    QCOMPARE(m_box->lastText(), text);
    // The login name is saved only when the login succeeds.
    QCOMPARE(m_fixture->setting(QStringLiteral("AUTHORIZATION"), QStringLiteral("LOGIN")),
             text.isEmpty() ? QStringLiteral("dealer") : QString());
}

void TestLogin::unwritableSettingsKeepTheDialogOpen() {
    m_fixture->addDealer(QStringLiteral("dealer"), QStringLiteral("Parol-1"), QStringLiteral("Дилер"));
    TfrmAvtorizatsiya dialog;
    // The path is set directly instead of through showDialog. It lies in a folder that does not
    // exist, so writing the settings fails.
    dialog.setSettingsPath(QStringLiteral("/nonexistent/derivatives/derivatives.INI"));
    dialog.show();
    pressLogIn(dialog, QStringLiteral("dealer"), QStringLiteral("Parol-1"));
    // One box names the path, and the dialog stays open and unauthorized.
    QCOMPARE(m_box->shown().size(), 1);
    QVERIFY(m_box->lastText().contains(QStringLiteral("/nonexistent/derivatives/derivatives.INI")));
    QVERIFY(!dialog.Authorized);
    QVERIFY(dialog.isVisible());
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
