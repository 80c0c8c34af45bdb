/*
 * Builds, for each test, a TestExchange, a settings file in a temporary folder, and the global DM
 * and AppUser that the terminal code reads. The constructor resets AppUser and adds participant
 * Participant. Dealers come from addDealer and DM from connectDataModule. The destructor deletes
 * DM and resets AppUser, so the next fixture starts with neither. SQL goes to the exchange through
 * scalar and exec, and setting reads the settings file back by hand.
 */
#include "terminalfixture.h"

#include "core/globalvars.h"
#include "core/settingsfile.h"
#include "db/tdm.h"
#include "startup/tfrmavtorizatsiya.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

TerminalFixture::TerminalFixture()
    : m_exchange(std::make_unique<TestExchange>()) {
    // Cleared first so that a user left by an earlier fixture cannot carry into this one.
    AppUser = TAppUser();
    exec(QStringLiteral("INSERT INTO sp_uclnt (ul_cod, ul_charcode, ul_sname, ul_lname, ul_del) "
                        "VALUES (%1, '%1', 'Тестбанк', '%2', 1)")
             .arg(Participant)
             .arg(participantName()));
}

TerminalFixture::~TerminalFixture() {
    // DM is a global shared with the terminal code. The destructor body runs before the members
    // are destroyed, so DM's connection closes while m_exchange still exists.
    delete DM;
    DM = nullptr;
    AppUser = TAppUser();
}

QString TerminalFixture::settingsPath() const {
    return QDir(m_dir.path()).filePath(QStringLiteral("derivatives.INI"));
}
QString TerminalFixture::host() const {
    return QString::fromStdString(m_exchange->host());
}
QString TerminalFixture::port() const {
    return QString::fromStdString(m_exchange->port());
}

QString TerminalFixture::participantName() {
    return QStringLiteral("АКБ «Тестовый банк развития»");
}

void TerminalFixture::writeSettings(const QString &host, const QString &port, const QString &login) {
    TSettingsFile settings(settingsPath());
    settings.setValue(TSettingsFile::Key::DatabaseSchemaUser,
                      QString::fromStdString(TestExchange::terminalUser()));
    settings.setValue(TSettingsFile::Key::DatabaseSchemaPassword,
                      QString::fromStdString(TestExchange::terminalPassword()));
    settings.setValue(TSettingsFile::Key::DatabaseServiceName, QString::fromStdString(m_exchange->dbName()));
    if (!host.isNull())
        settings.setValue(TSettingsFile::Key::DatabaseHost, host);
    if (!port.isNull())
        settings.setValue(TSettingsFile::Key::DatabasePort, port);
    if (!login.isNull())
        settings.setValue(TSettingsFile::Key::AuthorizationLogin, login);
}

QByteArray TerminalFixture::settingsBytes() const {
    QFile file(settingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString TerminalFixture::setting(const QString &section, const QString &key) const {
    // Read back untrimmed, to see exactly what was written.
    const QStringList lines = QString::fromUtf8(settingsBytes()).split(u'\n');
    QString current;
    for (QString line : lines) {
        // Carriage returns are removed so that files written with CRLF line endings match as well.
        line.remove(u'\r');
        // Section names compare without regard to case and keys with it. The first matching line
        // wins, and a missing section or key gives a null string.
        if (line.startsWith(u'['))
            current = line.mid(1, line.indexOf(u']') - 1);
        else if (current.compare(section, Qt::CaseInsensitive) == 0 && line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    }
    return QString();
}

int TerminalFixture::addDealer(const QString &logon, const QString &password, const QString &name, bool token,
                               const QString &tokenSerial) {
    // The next code is one above the largest in d_users, or 1 when the table is empty.
    const QString code = scalar(QStringLiteral("SELECT COALESCE(MAX(us_cod), 0) + 1 FROM d_users"));
    // Each arg fills the lowest-numbered marker left, so code, Participant, logon, password and
    // name take %1 to %5 in turn. The password is stored as a bf hash with cost 4.
    exec(QStringLiteral(
             "INSERT INTO d_users (us_cod, us_ccl, us_logon, us_pwhash, us_name, us_token, us_token_sn) "
             "VALUES (%1, %2, '%3', exchange_core.crypt('%4', exchange_core.gen_salt('bf', 4)), "
             "'%5', %6, %7)")
             .arg(code)
             .arg(Participant)
             .arg(logon, password, name)
             .arg(token ? 1 : 0)
             .arg(tokenSerial.isNull() ? QStringLiteral("NULL") : u'\'' + tokenSerial + u'\''));
    return code.toInt();
}

void TerminalFixture::connectDataModule() {
    // Deleting first keeps only one DM alive when a test connects more than once.
    delete DM;
    DM = new TDM;
    // The connect string has the form user/password@host:port:database. makeDatabaseUnreachable
    // relies on the port sitting between two colons.
    DM->Conn.setConnectString(QStringLiteral("%1/%2@%3:%4:%5")
                                  .arg(QString::fromStdString(TestExchange::terminalUser()),
                                       QString::fromStdString(TestExchange::terminalPassword()), host(),
                                       port(), QString::fromStdString(m_exchange->dbName())));
    DM->Conn.connect();
}

void TerminalFixture::acceptTerminalVersion() {
    exec(QStringLiteral("INSERT INTO d_appver (av_ver) VALUES (%1) ON CONFLICT DO NOTHING")
             .arg(TfrmAvtorizatsiya::AppVersion));
}

void TerminalFixture::prepareLogin() {
    acceptTerminalVersion();
    // A null host and port leave those keys unwritten, so the login starts from a file without an
    // address.
    writeSettings(QString(), QString());
    connectDataModule();
}

bool TerminalFixture::logIn(const QString &logon, const QString &password) {
    // The dialog lives only for this call; only its Authorized flag leaves it.
    TfrmAvtorizatsiya dialog;
    showDialog(dialog);
    dialog.edUserName->setText(logon);
    dialog.edPassword->setText(password);
    QTest::mouseClick(dialog.btLogIn, Qt::LeftButton);
    return dialog.Authorized;
}

void TerminalFixture::loseTerminalSession() {
    // Ends the server process behind DM's libpq connection, whose pid PQbackendPID reports.
    m_exchange->terminateBackend(PQbackendPID(DM->Conn.handle()));
}

void TerminalFixture::makeDatabaseUnreachable() {
    // Only the stored string changes, for example "u/p@h:5432:db" becomes "u/p@h:1:db". The live
    // connection is untouched until it is lost and DM connects again.
    DM->Conn.setConnectString(DM->Conn.connectString().replace(u':' + port() + u':', QStringLiteral(":1:")));
}

QString TerminalFixture::scalar(const QString &sql) {
    return QString::fromStdString(m_exchange->scalar(sql.toStdString()));
}

void TerminalFixture::exec(const QString &sql) {
    m_exchange->exec(sql.toStdString());
}
