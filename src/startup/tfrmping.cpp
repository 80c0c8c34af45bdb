/*
 * Shows whom to call for support and, on request, runs ping against Host, streaming its output
 * into the read-only text box. The constructor builds a fixed-size layout and wires the two
 * buttons. Each time the application shows the dialog, its title is rebuilt from Host. The send
 * button clears the box and calls RunPing, which checks the address and then hands it to the
 * PingCommand member with a callback that appends each piece of output as it arrives.
 */
#include "tfrmping.h"

#include "ui/common/dialogparts.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

TfrmPing *frmPing = nullptr;

TfrmPing::TfrmPing(QWidget *parent)
    : QDialog(parent)
    , mmPingResult(new QPlainTextEdit(this))
    , btSendRequest(new QPushButton(QStringLiteral("Отправить запрос"), this))
    , btCancel(new QPushButton(QStringLiteral("Закрыть"), this)) {
    setObjectName(QStringLiteral("frmPing"));
    setWindowTitle(QStringLiteral("Проверка связи с PING"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    mmPingResult->setObjectName(QStringLiteral("mmPingResult"));
    mmPingResult->setFixedSize(425, 240);
    mmPingResult->setReadOnly(true);
    // The box opens with the support text; the first request clears it, so the contacts and the
    // ping output never share the box.
    mmPingResult->setPlainText(SupportText());
    btSendRequest->setObjectName(QStringLiteral("btSendRequest"));
    btSendRequest->setFixedWidth(130);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setFixedWidth(100);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(mmPingResult);
    layout->addLayout(DialogParts::buttonRow({btSendRequest, btCancel}));
    // SetFixedSize makes the dialog take exactly its layout's size hint, so with the fixed-size
    // text box and buttons the window cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btSendRequest, &QPushButton::clicked, this, &TfrmPing::btSendRequestClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TfrmPing::SupportText() {
    return QStringLiteral("  АО «Валютная биржа Ардвалия» (ВБА).\n"
                          "\n"
                          "Телефонные номера отдела по технической поддержке:\n"
                          "  +998 71 207-45-10\n"
                          "  +998 71 207-45-11");
}

void TfrmPing::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring from
    // minimised; only a show by the application rereads Host, so Host must be set before show() is
    // called.
    if (!event->spontaneous())
        FormShow();
}

void TfrmPing::FormShow() {
    setWindowTitle(QStringLiteral("Проверка связи с ") + Host);
}

void TfrmPing::btSendRequestClick() {
    mmPingResult->clear();
    RunPing(Host, mmPingResult);
}

void TfrmPing::RunPing(const QString &address, QPlainTextEdit *textBox) {
    if (!PingCommand::IsValidAddress(address)) {
        DialogParts::say(this, QStringLiteral("Адрес сервера указан неверно: допускается только "
                                              "DNS-имя или IP-адрес без пробелов и других знаков."));
        return;
    }
    // The wait keeps the window alive; a second press must not start a second command meanwhile.
    const bool hadFocus = btSendRequest->hasFocus();
    btSendRequest->setEnabled(false);
    // The callback moves to the end before each insert and then scrolls to the bottom, so new
    // output lands after the old and stays in view even if the user clicked elsewhere in the box.
    m_ping.run(address, [textBox](const QString &piece) {
        textBox->moveCursor(QTextCursor::End);
        textBox->insertPlainText(piece);
        textBox->verticalScrollBar()->setValue(textBox->verticalScrollBar()->maximum());
    });
    btSendRequest->setEnabled(true);
    if (hadFocus)
        btSendRequest->setFocus();
}
