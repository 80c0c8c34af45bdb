#include "db/tdm.h"
#include "decimalseparatorscope.h"
#include "orderfixture.h"
#include "platform/recordingmessagebox.h"
#include "ui/order/numericedit.h"
#include "ui/order/tfrmzay.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <libpq-fe.h>
#include <thread>

namespace {

// A message box that, like a real modal one, lets queued input through while it is up.
class PumpingMessageBox : public RecordingMessageBox {
public:
    void show(QWidget *parent, const QString &caption, const QString &text) override {
        RecordingMessageBox::show(parent, caption, text);
        QCoreApplication::processEvents();
    }
};

void postClick(QWidget *button) {
    const QPointF at = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(at);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(
            button, new QMouseEvent(type, at, global, Qt::LeftButton,
                                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                    Qt::NoModifier));
}

} // namespace

// Saving orders and withdrawing them through the window, against a copy of the demo exchange.
class TestOrderSave : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void checksStopTheSaveInOrder_data();
    void checksStopTheSaveInOrder();
    void storedOrderCrossesAnotherBanksOrder();
    void refusedOrderKeepsTheWindowAndWhatWasTyped();
    void oneClickSendsOneOrder();
    void connectionLostDuringSaveLeavesTheFateToTheBoard();
    void withdrawal_data();
    void withdrawal();

private:
    std::unique_ptr<TFrmZay> sellBuy(int inId, const QString &amount, const QString &points);

    RecordingMessageBox *m_box = nullptr;
    std::unique_ptr<DecimalSeparatorScope> m_comma;
    std::unique_ptr<OrderFixture> m_fixture;
};

void TestOrderSave::initTestCase() {
    m_box = RecordingMessageBox::install();
    SetThousandSeparator(u' ');
}

void TestOrderSave::init() {
    if (!TestExchange::available())
        QSKIP("no exchange cluster");
    m_comma = std::make_unique<DecimalSeparatorScope>(u',');
    m_fixture = std::make_unique<OrderFixture>();
    QVERIFY(m_fixture->loggedIn());
    m_box->clear();
}

void TestOrderSave::cleanup() {
    m_fixture.reset();
    m_comma.reset();
    if (m_box != &MessageBox::instance())
        m_box = RecordingMessageBox::install();
}

std::unique_ptr<TFrmZay> TestOrderSave::sellBuy(int inId, const QString &amount, const QString &points) {
    auto form = m_fixture->newOrder(bsSale, inId);
    OrderFixture::type(form->edtValue, amount);
    OrderFixture::type(form->edtSwap, points);
    m_box->clear();
    return form;
}

void TestOrderSave::checksStopTheSaveInOrder_data() {
    QTest::addColumn<int>("inId");
    QTest::addColumn<bool>("nonSystem");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("no instrument") << -1 << true << QString() << QStringLiteral("Выберите инструмент")
                                   << QStringLiteral("cbbInst");
    QTest::newRow("no counterparty") << 1 << true << QString() << QStringLiteral("Выберите контрагента")
                                     << QStringLiteral("cbbContrAgent");
    QTest::newRow("empty amount") << 1 << false << QString() << QStringLiteral("Введите сумму")
                                  << QStringLiteral("edtValue");
    QTest::newRow("amount 0") << 1 << false << QStringLiteral("0")
                              << QStringLiteral("Введите положительную сумму.") << QStringLiteral("edtValue");
    // Participant 7 holds 8 850 000 USD.
    QTest::newRow("funds") << 1 << false << QStringLiteral("8850001")
                           << QStringLiteral("У Вас для операции не хватает средств по USD.")
                           << QStringLiteral("edtValue");
}

void TestOrderSave::checksStopTheSaveInOrder() {
    QFETCH(int, inId);
    QFETCH(bool, nonSystem);
    QFETCH(QString, amount);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    const int before = m_fixture->orderCount();
    auto form = m_fixture->newOrder(bsSale, inId);
    if (nonSystem)
        form->rbNoSys->setChecked(true);
    form->edtValue->setValueText(amount);
    if (inId > 0)
        OrderFixture::type(form->edtSwap, QStringLiteral("30"));
    m_box->clear();
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
    QCOMPARE(m_box->lastText(), message);
    QCOMPARE(form->focusWidget() ? form->focusWidget()->objectName() : QString(), focus);
    QCOMPARE(m_fixture->orderCount(), before);
    QVERIFY(form->isVisible());
    QVERIFY(form->btnSave->isEnabled());
}

void TestOrderSave::storedOrderCrossesAnotherBanksOrder() {
    // Participant 9's buy/sell order 34 on USD/UZS 7 days earns 36 points: 40 crosses it.
    auto form = sellBuy(1, QStringLiteral("1000"), QStringLiteral("40"));
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
    QCOMPARE(m_box->lastText(), QStringLiteral("Новая заявка введена успешно "));
    QVERIFY(!form->isVisible());
    QCOMPARE(form->result(), int(QDialog::Accepted));
    const QString id = m_fixture->scalar(
        QStringLiteral("SELECT max(bu_id) FROM d_buysale WHERE bu_ccl = 7 AND bu_cvi = 1 AND bu_swap = 40"));
    QVERIFY(!id.isEmpty());
    QCOMPARE(m_fixture->scalar(QStringLiteral("SELECT bu_sp FROM d_buysale WHERE bu_id = %1").arg(id)),
             QStringLiteral("2"));
    QCOMPARE(
        m_fixture->scalar(
            QStringLiteral("SELECT de_buy || '/' || de_kol::int FROM d_deals WHERE de_sale = %1").arg(id)),
        QStringLiteral("34/1000"));
    // The inputs are back to what the opener finds in a fresh window.
    QCOMPARE(form->ID, 0);
    QCOMPARE(form->cbbInVal, -1);
}

void TestOrderSave::refusedOrderKeepsTheWindowAndWhatWasTyped() {
    const int before = m_fixture->orderCount();
    auto form = sellBuy(1, QStringLiteral("1000,005"), QStringLiteral("20"));
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
    const QString text = m_box->lastText();
    QVERIFY2(text.startsWith(QStringLiteral("Ошибка прии вводе новой заявки: -6 - ")), qPrintable(text));
    QCOMPARE(form->lblMess->text(), text);
    QVERIFY(form->isVisible());
    QVERIFY(form->btnSave->isEnabled());
    QCOMPARE(form->edtValue->text(), QStringLiteral("1000,005"));
    QCOMPARE(form->edtSwap->text(), QStringLiteral("20"));
    QCOMPARE(m_fixture->orderCount(), before);
}

void TestOrderSave::oneClickSendsOneOrder() {
    MessageBox::setInstance(std::make_unique<PumpingMessageBox>());
    auto form = sellBuy(2, QStringLiteral("1000"), QStringLiteral("10"));
    const int before = m_fixture->orderCount();
    postClick(form->btnSave);
    postClick(form->btnSave);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(m_fixture->orderCount(), before + 1);
}

void TestOrderSave::connectionLostDuringSaveLeavesTheFateToTheBoard() {
    auto form = sellBuy(2, QStringLiteral("1000"), QStringLiteral("10"));
    const int before = m_fixture->orderCount();
    const std::string conninfo = m_fixture->terminal().exchange().adminConnInfo();
    // Hold participant 7's accounts so that the order waits inside the exchange, and end the
    // terminal's server session while it waits.
    PGconn *holder = PQconnectdb(conninfo.c_str());
    PQclear(PQexec(holder, "BEGIN"));
    PQclear(PQexec(holder, "SELECT 1 FROM d_accmn WHERE ac_ucl = 7 FOR UPDATE"));
    std::thread ender([conninfo] {
        PGconn *admin = PQconnectdb(conninfo.c_str());
        for (int attempt = 0; attempt < 500; ++attempt) {
            PGresult *r = PQexec(admin, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                        "WHERE datname = current_database() AND wait_event_type = 'Lock' "
                                        "AND application_name = 'derivatives'");
            const bool ended = PQntuples(r) > 0;
            PQclear(r);
            if (ended)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        PQfinish(admin);
    });
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
    ender.join();
    PQclear(PQexec(holder, "ROLLBACK"));
    PQfinish(holder);

    QVERIFY2(m_box->lastText().contains(QStringLiteral("неизвестно")), qPrintable(m_box->lastText()));
    QCOMPARE(form->lblMess->text(), m_box->lastText());
    QVERIFY(form->isVisible());
    QVERIFY(!form->btnSave->isEnabled());
    QCOMPARE(m_fixture->orderCount(), before);
}

void TestOrderSave::withdrawal_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    // Order 28 is ours; order 22 is participant 14's.
    QTest::newRow("confirmed") << 28 << true << QStringLiteral("4") << QString();
    QTest::newRow("cancelled") << 28 << false << QStringLiteral("1") << QString();
    QTest::newRow("refused") << 22 << true << QStringLiteral("1")
                             << QStringLiteral("Ошибка снятия заявки: -");
}

void TestOrderSave::withdrawal() {
    QFETCH(int, id);
    QFETCH(bool, confirm);
    QFETCH(QString, status);
    QFETCH(QString, message);
    auto form = m_fixture->existingOrder(id, poReCall);
    m_box->clear();
    m_box->setNextAnswer(confirm);
    QTest::mouseClick(form->btnRecall, Qt::LeftButton);
    QCOMPARE(m_box->shown().first().text, QStringLiteral("Вы уверены снять заявку?"));
    QVERIFY(m_box->shown().first().confirmation);
    QCOMPARE(m_fixture->scalar(QStringLiteral("SELECT bu_sp FROM d_buysale WHERE bu_id = %1").arg(id)),
             status);
    QCOMPARE(form->btnRecall->isVisible(), status != QStringLiteral("4"));
    QVERIFY(form->isVisible());
    if (message.isEmpty()) {
        QCOMPARE(m_box->shown().size(), 1);
    } else {
        QVERIFY(m_box->lastText().startsWith(message));
        QCOMPARE(form->lblMess->text(), m_box->lastText());
    }
}

QTEST_MAIN(TestOrderSave)
#include "tst_ordersave.moc"
