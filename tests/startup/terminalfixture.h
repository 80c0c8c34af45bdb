#pragma once

#include "testexchange.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

// What the start-up and main window tests share: a fresh exchange database, a settings file
// in a temporary folder that points the terminal at it, a participant and dealers of their own.
class TerminalFixture {
public:
    TerminalFixture();
    ~TerminalFixture();

    QString settingsPath() const;
    QString host() const;
    QString port() const;
    TestExchange &exchange() { return *m_exchange; }

    // Writes the connect string's schema user, password and service name, and the given
    // address and port when they are not null.
    void writeSettings(const QString &host, const QString &port, const QString &login = QString());
    QByteArray settingsBytes() const;
    QString setting(const QString &section, const QString &key) const;

    // A participant of the test, code 901, with the long name below.
    static constexpr int Participant = 901;
    static QString participantName();
    // Adds a dealer of the participant and returns the dealer's code.
    int addDealer(const QString &logon, const QString &password, const QString &name, bool token = false,
                  const QString &tokenSerial = QString());

    // Creates DM and connects its session to the test database.
    void connectDataModule();
    // Lets this terminal's version through the login.
    void acceptTerminalVersion();
    // Where the login and main window tests start: the version accepted, a settings file
    // without address and port, and DM connected.
    void prepareLogin();
    // Points the dialog at the fixture's settings file and shows it.
    template <class Dialog>
    void showDialog(Dialog &dialog) const {
        dialog.setSettingsPath(settingsPath());
        dialog.show();
    }
    // Logs in through the login dialog; true when it was accepted.
    bool logIn(const QString &logon, const QString &password);

    // Ends the server session of DM the way a network failure or an administrator does; the
    // terminal finds out at its next statement.
    void loseTerminalSession();
    // Points DM at a port where nothing listens, so that every reconnect fails.
    void makeDatabaseUnreachable();

    QString scalar(const QString &sql);
    void exec(const QString &sql);

private:
    std::unique_ptr<TestExchange> m_exchange;
    QTemporaryDir m_dir;
};
