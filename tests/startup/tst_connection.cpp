/*
 * Tests the connection dialog TfrmConnection against a live test exchange. Each test gets a fresh
 * TerminalFixture in init, writes a settings file when it needs stored values, shows the dialog
 * over that file and drives it with clicks and keys. Boxes the dialog shows go to one
 * RecordingMessageBox, installed for the whole run and cleared before each test, so it lists only
 * that test's boxes. Results are read from the Connected flag, the dialog's visibility, the global
 * DM and the settings file read back untrimmed.
 */
#include "core/settingsfile.h"
#include "db/tdm.h"
#include "platform/recordingmessagebox.h"
#include "startup/tfrmconnection.h"
#include "terminalfixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class TestConnection : public QObject {
    Q_OBJECT

private slots:
    // Installed once, before any test, so that every box is recorded instead of shown.
    void initTestCase() { m_box = RecordingMessageBox::install(); }
    void init() {
        // Without an exchange cluster every test is skipped, before the fixture is built.
        if (!TestExchange::available())
            QSKIP("no exchange cluster");
        m_box->clear();
        m_fixture = std::make_unique<TerminalFixture>();
    }
    // Resetting the fixture deletes DM and the fixture's exchange, so no connection outlives its
    // test.
    void cleanup() { m_fixture.reset(); }

    void opensWithStoredValues_data();
    void opensWithStoredValues();
    void blankFieldIsRefused_data();
    void blankFieldIsRefused();
    void refusedConnectLeavesTheSettingsAlone();
    void connectStoresAddressAndPortAsTyped();
    void onlyTheLastPressesDataModuleStays();
    void pingWithoutAddressSaysSo();
    void tabRunsThroughFieldsThenButtons();
    void enterInAFieldMovesOnAndConnectsOnlyFromTheButton();
    void escapeClosesWithoutConnecting();

private:
    static void typeAddress(TfrmConnection &dialog, const QString &host, const QString &port);

    RecordingMessageBox *m_box = nullptr;
    std::unique_ptr<TerminalFixture> m_fixture;
};

void TestConnection::typeAddress(TfrmConnection &dialog, const QString &host, const QString &port) {
    dialog.edNetworkAdressOfDbServer->setText(host);
    dialog.edPortOSForExchangeDataWithServer->setText(port);
}

void TestConnection::opensWithStoredValues_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("focus");
    // Stored values show trimmed. Focus lands on btConnect only when both values are stored, and
    // on the address field otherwise. A null port compares equal to the empty text after trimming.
    QTest::newRow("both stored") << " db.birja.uz "
                                 << "1521"
                                 << "btConnect";
    QTest::newRow("port missing") << "db.birja.uz" << QString() << "edNetworkAdressOfDbServer";
    QTest::newRow("nothing stored") << QString() << QString() << "edNetworkAdressOfDbServer";
}

void TestConnection::opensWithStoredValues() {
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, focus);
    m_fixture->writeSettings(host, port);
    TfrmConnection dialog;
    m_fixture->showDialog(dialog);
    QCOMPARE(dialog.edNetworkAdressOfDbServer->text(), host.trimmed());
    QCOMPARE(dialog.edPortOSForExchangeDataWithServer->text(), port.trimmed());
    QCOMPARE(dialog.focusWidget()->objectName(), focus);
    QCOMPARE(dialog.windowTitle(), QStringLiteral(" Подключение"));
}

void TestConnection::blankFieldIsRefused_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("focus");
    // Empty and all-blank addresses give the same message, so the dialog trims before it checks.
    QTest::newRow("address empty") << ""
                                   << "1521"
                                   << "Сетевой адрес сервера БД не введен !!!"
                                   << "edNetworkAdressOfDbServer";
    QTest::newRow("address blank") << "   "
                                   << "1521"
                                   << "Сетевой адрес сервера БД не введен !!!"
                                   << "edNetworkAdressOfDbServer";
    QTest::newRow("port blank") << "db.birja.uz"
                                << "  "
                                << "Порт ОС для взаимодействия с сервером не введен !!!"
                                << "edPortOSForExchangeDataWithServer";
}

void TestConnection::blankFieldIsRefused() {
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, text);
    QFETCH(QString, focus);
    TfrmConnection dialog;
    m_fixture->showDialog(dialog);
    typeAddress(dialog, host, port);
    // Focus is moved away first, so the later focus check shows the dialog moved it to the blank
    // field rather than finding it there.
    dialog.btCancel->setFocus();
    QTest::mouseClick(dialog.btConnect, Qt::LeftButton);

    // Exactly one box with this caption: checking stops at the first blank field and the dialog
    // stays open.
    QCOMPARE(m_box->shown().size(), 1);
    QCOMPARE(m_box->shown().first().caption, QStringLiteral("Сообщение"));
    QCOMPARE(m_box->lastText(), text);
    QCOMPARE(dialog.focusWidget()->objectName(), focus);
    QVERIFY(!dialog.Connected);
    QVERIFY(dialog.isVisible());
}

void TestConnection::refusedConnectLeavesTheSettingsAlone() {
    m_fixture->writeSettings(QStringLiteral("old.host"), QStringLiteral("1521"));
    const QByteArray before = m_fixture->settingsBytes();
    TfrmConnection dialog;
    m_fixture->showDialog(dialog);
    // Port 1, where nothing listens, passes the blank checks but makes the connect fail.
    typeAddress(dialog, m_fixture->host(), QStringLiteral("1"));
    QTest::mouseClick(dialog.btConnect, Qt::LeftButton);

    QCOMPARE(m_box->lastText(), QStringLiteral("Ошибка при подключении к серверу БД !!!"));
    QVERIFY(!dialog.Connected);
    QVERIFY(dialog.isVisible());
    // A byte-for-byte comparison, so a failed connect must write nothing at all to the file.
    QCOMPARE(m_fixture->settingsBytes(), before);
}

void TestConnection::connectStoresAddressAndPortAsTyped() {
    m_fixture->writeSettings(QString(), QString());
    TfrmConnection dialog;
    m_fixture->showDialog(dialog);
    // Spaces around the host and after the port. The connect still works, and setting, which reads
    // untrimmed, shows the file keeps those spaces.
    const QString typedHost = u' ' + m_fixture->host() + u' ';
    const QString typedPort = m_fixture->port() + u' ';
    typeAddress(dialog, typedHost, typedPort);
    QTest::mouseClick(dialog.btConnect, Qt::LeftButton);

    QVERIFY(m_box->shown().isEmpty());
    QVERIFY(dialog.Connected);
    QVERIFY(DM && DM->Conn.isConnected());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(m_fixture->setting(QStringLiteral("DATABASE"), QStringLiteral("HOST")), typedHost);
    QCOMPARE(m_fixture->setting(QStringLiteral("DATABASE"), QStringLiteral("PORT")), typedPort);
}

void TestConnection::onlyTheLastPressesDataModuleStays() {
    m_fixture->writeSettings(QString(), QString());
    TfrmConnection dialog;
    m_fixture->showDialog(dialog);
    typeAddress(dialog, m_fixture->host(), QStringLiteral("1"));
    // Two failed presses in a row leave Connected false. A later press with the right port
    // connects, and DM then carries the address typed last.
    QTest::mouseClick(dialog.btConnect, Qt::LeftButton);
    QTest::mouseClick(dialog.btConnect, Qt::LeftButton);
    QVERIFY(!dialog.Connected);

    dialog.edPortOSForExchangeDataWithServer->setText(m_fixture->port());
    QTest::mouseClick(dialog.btConnect, Qt::LeftButton);
    QVERIFY(dialog.Connected);
    QVERIFY(DM->Conn.isConnected());
    // The "@host:port:" part of the connect string names the address of the final press.
    QVERIFY(DM->Conn.connectString().contains(u'@' + m_fixture->host() + u':' + m_fixture->port() + u':'));
}

void TestConnection::pingWithoutAddressSaysSo() {
    TfrmConnection dialog;
    m_fixture->showDialog(dialog);
    dialog.edNetworkAdressOfDbServer->setText(QStringLiteral("  "));
    // Focus is placed on the port field, and the check after Ping shows it stays there. Ping
    // reports the blank address without moving focus, unlike Connect.
    dialog.edPortOSForExchangeDataWithServer->setFocus();
    dialog.btPing->click();
    QCOMPARE(m_box->lastText(), QStringLiteral("Сетевой адрес сервера БД не введен !!!"));
    QCOMPARE(dialog.focusWidget(), dialog.edPortOSForExchangeDataWithServer);
}

void TestConnection::tabRunsThroughFieldsThenButtons() {
    TfrmConnection dialog;
    m_fixture->showDialog(dialog);
    QStringList order;
    QWidget *widget = dialog.edNetworkAdressOfDbServer;
    // Walks the focus chain once round from the address field, keeping only widgets that take Tab
    // focus. The loop ends when the chain returns to its start.
    do {
        if (widget->focusPolicy() & Qt::TabFocus)
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != dialog.edNetworkAdressOfDbServer);
    QCOMPARE(order, QStringList({"edNetworkAdressOfDbServer", "edPortOSForExchangeDataWithServer",
                                 "btConnect", "btCancel", "btPing"}));
}

void TestConnection::enterInAFieldMovesOnAndConnectsOnlyFromTheButton() {
    // The fixture here never calls connectDataModule, so DM stays null until the dialog connects.
    m_fixture->writeSettings(QString(), QString());
    TfrmConnection dialog;
    m_fixture->showDialog(dialog);
    typeAddress(dialog, m_fixture->host(), m_fixture->port());
    // Each step presses a key in one field and names the widget that must have focus afterwards.
    const struct {
        QWidget *from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QWidget *to;
    } steps[] = {
        {dialog.edNetworkAdressOfDbServer, Qt::Key_Return, Qt::NoModifier,
         dialog.edPortOSForExchangeDataWithServer},
        {dialog.edPortOSForExchangeDataWithServer, Qt::Key_Enter, Qt::KeypadModifier, dialog.btConnect},
    };
    for (const auto &step : steps) {
        step.from->setFocus();
        QTest::keyClick(step.from, step.key, step.modifiers);
        QCOMPARE(dialog.focusWidget(), step.to);
        QVERIFY(!dialog.Connected);
        // Neither key connected: DM is still null after each step.
        QVERIFY(DM == nullptr);
    }
    // Only Return on the focused Connect button makes the connection.
    QTest::keyClick(dialog.btConnect, Qt::Key_Return);
    QVERIFY(m_box->shown().isEmpty());
    QVERIFY(dialog.Connected);
    QVERIFY(!dialog.isVisible());
}

void TestConnection::escapeClosesWithoutConnecting() {
    m_fixture->writeSettings(m_fixture->host(), m_fixture->port());
    TfrmConnection dialog;
    m_fixture->showDialog(dialog);
    // Escape in a field closes the dialog as rejected, even though the stored address and port
    // would connect.
    QTest::keyClick(dialog.edPortOSForExchangeDataWithServer, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.Connected);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

QTEST_MAIN(TestConnection)
#include "tst_connection.moc"
