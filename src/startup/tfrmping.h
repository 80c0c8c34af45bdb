#pragma once

#include "platform/pingcommand.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// Network check opened from the connection dialog: shows whom to call for support and, on
// request, the output of ping for the address typed there.
class TfrmPing : public QDialog {
    Q_OBJECT

public:
    explicit TfrmPing(QWidget *parent = nullptr);

    QString Host;

    QPlainTextEdit *mmPingResult = nullptr;
    QPushButton *btSendRequest = nullptr;
    QPushButton *btCancel = nullptr;

    // Runs ping for the address and appends its output to the text box as it comes.
    void RunPing(const QString &address, QPlainTextEdit *textBox);

    PingCommand &pingCommand() { return m_ping; }

    static QString SupportText();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void btSendRequestClick();
    void FormShow();

    PingCommand m_ping;
};

extern TfrmPing *frmPing;
