#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The first window of the terminal: address and port of the trading database. A successful
// connect creates the data module DM, remembers address and port and closes the dialog.
class TfrmConnection : public QDialog {
    Q_OBJECT

public:
    explicit TfrmConnection(QWidget *parent = nullptr);

    bool Connected = false;

    // The settings file read and written; the one beside the executable unless changed.
    void setSettingsPath(const QString &path) { m_settingsPath = path; }
    QString settingsPath() const { return m_settingsPath; }

    // USER/PASSWORD@HOST:PORT:SERVICE with the deployment's schema user, password and service.
    QString ConnectString(const QString &host, const QString &port) const;

    QLabel *lbNetworkAdressOfDbServer = nullptr;
    QLineEdit *edNetworkAdressOfDbServer = nullptr;
    QPushButton *btPing = nullptr;
    QLabel *lbPortOSForExchangeDataWithServer = nullptr;
    QLineEdit *edPortOSForExchangeDataWithServer = nullptr;
    QPushButton *btConnect = nullptr;
    QPushButton *btCancel = nullptr;

    void btConnectClick();
    void btPingClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormShow();

    QString m_settingsPath;
    bool m_shown = false;
};

extern TfrmConnection *frmConnection;
