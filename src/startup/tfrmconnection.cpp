/*
 * Runs the connection dialog. The first show fills address and port from the settings file and
 * focuses the connect button when both are known. The connect button checks both fields, replaces
 * DM with a new data module and connects it with a string built from the fields plus the settings
 * file's schema user, password and service. Only on success does it save address and port and
 * accept. The ping button opens a TfrmPing on the trimmed address. keyPressEvent makes plain Enter
 * press only a focused button and otherwise move the focus on.
 */
#include "tfrmconnection.h"

#include "core/settingsfile.h"
#include "db/dberror.h"
#include "db/tdm.h"
#include "tfrmping.h"
#include "ui/common/dialogparts.h"
#include "ui/common/scopedinstance.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

TfrmConnection *frmConnection = nullptr;

TfrmConnection::TfrmConnection(QWidget *parent)
    : QDialog(parent)
    , lbNetworkAdressOfDbServer(new QLabel(QStringLiteral("Сетевой адрес сервера БД (DNS/IP) :"), this))
    , edNetworkAdressOfDbServer(new QLineEdit(this))
    , btPing(new QPushButton(QStringLiteral("?"), this))
    , lbPortOSForExchangeDataWithServer(
          new QLabel(QStringLiteral("Порт ОС для взаимодействия с сервером:"), this))
    , edPortOSForExchangeDataWithServer(new QLineEdit(this))
    , btConnect(new QPushButton(QStringLiteral("Подключение"), this))
    , btCancel(new QPushButton(QStringLiteral("Закрыть"), this))
    , m_settingsPath(TSettingsFile::defaultPath()) {
    setObjectName(QStringLiteral("frmConnection"));
    setWindowTitle(QStringLiteral(" Подключение"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    edNetworkAdressOfDbServer->setObjectName(QStringLiteral("edNetworkAdressOfDbServer"));
    edPortOSForExchangeDataWithServer->setObjectName(QStringLiteral("edPortOSForExchangeDataWithServer"));
    btPing->setObjectName(QStringLiteral("btPing"));
    btPing->setFixedSize(24, 24);
    btPing->setAutoDefault(false);
    btConnect->setObjectName(QStringLiteral("btConnect"));
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);

    auto *address = new QHBoxLayout;
    address->setSpacing(4);
    address->addWidget(edNetworkAdressOfDbServer);
    address->addWidget(btPing);

    QVBoxLayout *layout = DialogParts::fieldColumn(this);
    layout->addWidget(lbNetworkAdressOfDbServer);
    layout->addLayout(address);
    layout->addSpacing(4);
    layout->addWidget(lbPortOSForExchangeDataWithServer);
    layout->addWidget(edPortOSForExchangeDataWithServer);
    DialogParts::finishFieldColumn(this, layout, DialogParts::buttonRow({btConnect, btCancel}), 340);

    // Tab runs through the fields, connect and close before ping, so ping comes last.
    setTabOrder(edNetworkAdressOfDbServer, edPortOSForExchangeDataWithServer);
    setTabOrder(edPortOSForExchangeDataWithServer, btConnect);
    setTabOrder(btConnect, btCancel);
    setTabOrder(btCancel, btPing);

    connect(btConnect, &QPushButton::clicked, this, &TfrmConnection::btConnectClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btPing, &QPushButton::clicked, this, &TfrmConnection::btPingClick);
}

void TfrmConnection::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Only the first show loads the settings, so later shows keep the user's edits.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TfrmConnection::keyPressEvent(QKeyEvent *event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter with any modifier except the keypad one, such as Shift+Enter, goes to QDialog
    // unchanged. Enter on the keypad counts as plain Enter.
    if (!enter || event->modifiers() & ~Qt::KeypadModifier) {
        QDialog::keyPressEvent(event);
        return;
    }
    // Enter connects only from "Подключение" itself, where the first show puts the focus when
    // both values are known; in a field it moves on, so that a half-typed address is never sent.
    if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
        button->click();
    else
        focusNextChild();
    event->accept();
}

void TfrmConnection::FormShow() {
    const TSettingsFile settings(m_settingsPath);
    // Values are shown exactly as stored, untrimmed.
    edNetworkAdressOfDbServer->setText(settings.value(TSettingsFile::Key::DatabaseHost));
    edPortOSForExchangeDataWithServer->setText(settings.value(TSettingsFile::Key::DatabasePort));
    if (!edNetworkAdressOfDbServer->text().isEmpty() && !edPortOSForExchangeDataWithServer->text().isEmpty())
        btConnect->setFocus();
    else
        edNetworkAdressOfDbServer->setFocus();
}

// Only host and port are trimmed. For example, with schema user u, password p and service s in the
// settings, host " db1 " and port "1522" give u/p@db1:1522:s.
QString TfrmConnection::ConnectString(const QString &host, const QString &port) const {
    const TSettingsFile settings(m_settingsPath);
    return settings.value(TSettingsFile::Key::DatabaseSchemaUser) + u'/' +
           settings.value(TSettingsFile::Key::DatabaseSchemaPassword) + u'@' + host.trimmed() + u':' +
           port.trimmed() + u':' + settings.value(TSettingsFile::Key::DatabaseServiceName);
}

void TfrmConnection::btConnectClick() {
    const QString host = edNetworkAdressOfDbServer->text();
    const QString port = edPortOSForExchangeDataWithServer->text();
    // Emptiness is judged on the trimmed text, but the untrimmed text is what gets saved below.
    if (host.trimmed().isEmpty()) {
        DialogParts::say(this, QStringLiteral("Сетевой адрес сервера БД не введен !!!"));
        edNetworkAdressOfDbServer->setFocus();
        return;
    }
    if (port.trimmed().isEmpty()) {
        DialogParts::say(this, QStringLiteral("Порт ОС для взаимодействия с сервером не введен !!!"));
        edPortOSForExchangeDataWithServer->setFocus();
        return;
    }

    // A data module of an earlier failed press never connected and nothing refers to it.
    delete DM;
    // Each press starts from a new data module, and DM stays non-null even when this connection
    // fails.
    DM = new TDM;
    DM->Conn.setConnectString(ConnectString(host, port));
    try {
        DM->Conn.connect();
        // Success needs both no exception from connect() and isConnected() reporting true
        // afterwards.
        Connected = DM->Conn.isConnected();
    } catch (const DbError &) {
        // A thrown DbError and a connection that silently stays closed both end in the same
        // message.
        Connected = false;
    }
    if (!Connected) {
        DialogParts::say(this, QStringLiteral("Ошибка при подключении к серверу БД !!!"));
        return;
    }

    // If a write fails, Connected stays true and DM connected, but the dialog stays open, and a
    // later press replaces DM.
    TSettingsFile settings(m_settingsPath);
    if (!settings.setValue(TSettingsFile::Key::DatabaseHost, host) ||
        !settings.setValue(TSettingsFile::Key::DatabasePort, port)) {
        DialogParts::say(this, QStringLiteral("Не удалось записать файл настроек ") + settings.path());
        return;
    }
    accept();
}

void TfrmConnection::btPingClick() {
    // Ping needs only the trimmed address; the port is not used.
    const QString host = edNetworkAdressOfDbServer->text().trimmed();
    if (host.isEmpty()) {
        DialogParts::say(this, QStringLiteral("Сетевой адрес сервера БД не введен !!!"));
        return;
    }
    // exec() blocks until the ping dialog closes, with this dialog as its parent.
    const ScopedInstance<TfrmPing> ping(frmPing, this);
    ping->Host = host;
    ping->exec();
}
