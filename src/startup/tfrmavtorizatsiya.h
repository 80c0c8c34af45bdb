#pragma once

#include <QDialog>

class DbQuery;
class QLabel;
class QLineEdit;
class QPushButton;

// The login: user name and password checked by the server, then the terminal's version and,
// for users registered with one, the hardware token. Fills AppUser.
class TfrmAvtorizatsiya : public QDialog {
    Q_OBJECT

public:
    // The terminal's version as the server knows it.
    static constexpr int AppVersion = 3;

    explicit TfrmAvtorizatsiya(QWidget *parent = nullptr);

    bool Authorized = false;

    // The settings file read and written; the one beside the executable unless changed.
    void setSettingsPath(const QString &path) { m_settingsPath = path; }
    // The login again of a dealer whose session could not be restored: the name is theirs and
    // cannot be changed, only the password is asked.
    void keepUser(const QString &logon) { m_keptUser = logon; }

    QLabel *lbUserName = nullptr;
    QLineEdit *edUserName = nullptr;
    QLabel *lbPassword = nullptr;
    QLineEdit *edPassword = nullptr;
    QPushButton *btLogIn = nullptr;
    QPushButton *btCancel = nullptr;

    void btLogInClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    bool login();
    bool versionAccepted();
    bool tokenAccepted();

    QString m_settingsPath;
    QString m_keptUser;
    bool m_shown = false;
    int m_tokenVersion = 0;
};

extern TfrmAvtorizatsiya *frmAvtorizatsiya;
