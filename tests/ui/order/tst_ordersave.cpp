#include "core/displayformat.h"
#include "db/tdm.h"
#include "decimalseparatorscope.h"
#include "orderfixture.h"
#include "platform/recordingmessagebox.h"
#include "ui/order/numericedit.h"
#include "ui/order/tfrmzay.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <libpq-fe.h>
#include <thread>
#include <utility>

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

// The dealer moving on from a field: it shows its value in its display format.
void leave(QWidget *field) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(field, &out);
}

// A message box that runs a step of the test while it is up, inside the save that showed it.
class ReenteringMessageBox : public RecordingMessageBox {
public:
    explicit ReenteringMessageBox(std::function<void()> step)
        : m_step(std::move(step)) {}
    void show(QWidget *parent, const QString &caption, const QString &text) override {
        RecordingMessageBox::show(parent, caption, text);
        if (m_step)
            std::exchange(m_step, nullptr)();
    }

private:
    std::function<void()> m_step;
};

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
    void amountsWithCentsAreStoredAsTyped();
    void pointsShownArePointsTraded_data();
    void pointsShownArePointsTraded();
    void amountFieldRefusesLetters();
    void saveCalledAgainInFlightStoresNothing();
    void saveCalledAgainAfterUnknownFateStoresNothing();
    void withdrawalShowsTheOrderAsStored();

private:
    std::unique_ptr<TFrmZay> sellBuy(int inId, const QString &amount, const QString &points);
    void fillAccounts();
    void saveWhileTheSessionIsEnded(TFrmZay &form);
    QString lastOrder(const QString &column);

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

// The participant's accounts hold far more than any order of these tests needs.
void TestOrderSave::fillAccounts() {
    m_fixture->exec(QStringLiteral("UPDATE d_accmn SET ac_tek = ac_tek + 1e12, ac_fct = ac_fct + 1e12, "
                                   "ac_fctvir = ac_fctvir + 1e12 WHERE ac_ucl = %1")
                        .arg(OrderFixture::Participant));
}

QString TestOrderSave::lastOrder(const QString &column) {
    return m_fixture->scalar(
        QStringLiteral(
            "SELECT %1 FROM d_buysale WHERE bu_id = (SELECT max(bu_id) FROM d_buysale WHERE bu_ccl = %2)")
            .arg(column)
            .arg(OrderFixture::Participant));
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
    // The message line shows the whole reason, on as many lines as it takes.
    QLabel *line = form->lblMess;
    QTRY_VERIFY2(line->contentsRect().contains(
                     line->fontMetrics().boundingRect(line->contentsRect(), Qt::TextWordWrap, text)),
                 qPrintable(QStringLiteral("%1x%2").arg(line->width()).arg(line->height())));
    QVERIFY(form->isVisible());
    QVERIFY(form->btnSave->isEnabled());
    QCOMPARE(form->edtValue->text(), QStringLiteral("1000,005"));
    QCOMPARE(form->edtSwap->text(), QStringLiteral("20"));
    QCOMPARE(m_fixture->orderCount(), before);
}

void TestOrderSave::oneClickSendsOneOrder() {
    auto form = sellBuy(2, QStringLiteral("1000"), QStringLiteral("10"));
    // Installed after the last use of m_box, which the new instance replaces.
    MessageBox::setInstance(std::make_unique<PumpingMessageBox>());
    const int before = m_fixture->orderCount();
    postClick(form->btnSave);
    postClick(form->btnSave);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(m_fixture->orderCount(), before + 1);
}

// Saves the form while its server session is ended under it: the answer never comes.
void TestOrderSave::saveWhileTheSessionIsEnded(TFrmZay &form) {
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
    QTest::mouseClick(form.btnSave, Qt::LeftButton);
    ender.join();
    PQclear(PQexec(holder, "ROLLBACK"));
    PQfinish(holder);
}

void TestOrderSave::connectionLostDuringSaveLeavesTheFateToTheBoard() {
    auto form = sellBuy(2, QStringLiteral("1000"), QStringLiteral("10"));
    const int before = m_fixture->orderCount();
    saveWhileTheSessionIsEnded(*form);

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

// Every cent ending of ordinary amounts: each is the decimal the dealer typed when it reaches
// the exchange, which refuses an amount with more than two decimals.
void TestOrderSave::amountsWithCentsAreStoredAsTyped() {
    fillAccounts();
    QStringList wrong;
    for (const char *whole : {"1000", "50000", "100000", "1000000", "10000000"}) {
        for (int cents = 0; cents < 100; ++cents) {
            const QString typed = QStringLiteral("%1,%2")
                                      .arg(QLatin1String(whole))
                                      .arg(QString::number(cents).rightJustified(2, u'0'));
            auto form = sellBuy(2, typed, QStringLiteral("1"));
            QTest::mouseClick(form->btnSave, Qt::LeftButton);
            const QString stored = lastOrder(QStringLiteral("bu_kol"));
            const QString expected = QString(typed).replace(u',', u'.') + QStringLiteral("00");
            if (m_box->lastText() != QStringLiteral("Новая заявка введена успешно ") || stored != expected)
                wrong << typed + QStringLiteral(": ") + m_box->lastText() + QStringLiteral(" / ") + stored;
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
}

void TestOrderSave::pointsShownArePointsTraded_data() {
    QTest::addColumn<int>("inId");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("stored");
    QTest::newRow("EUR/USD tenths of a cent")
        << 4 << QStringLiteral("0,015") << QStringLiteral("0,015") << QStringLiteral("0.0150");
    QTest::newRow("EUR/USD beyond the exchange's four decimals")
        << 4 << QStringLiteral("0,01234") << QStringLiteral("0,0123") << QStringLiteral("0.0123");
    QTest::newRow("USD/UZS whole points")
        << 2 << QStringLiteral("30") << QStringLiteral("30,00") << QStringLiteral("30.0000");
    QTest::newRow("USD/UZS with cents")
        << 2 << QStringLiteral("30,555") << QStringLiteral("30,555") << QStringLiteral("30.5550");
}

// The final rate, income and yield the window shows are worked out from the points it shows,
// and those points are the ones the exchange stores.
void TestOrderSave::pointsShownArePointsTraded() {
    QFETCH(int, inId);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    auto form = sellBuy(inId, QStringLiteral("1000"), typed);
    leave(form->edtSwap);
    QCOMPARE(form->edtSwap->text(), shown);
    const double points = stored.toDouble();
    const double base = form->edtKurs->value();
    QCOMPARE(form->edtKursDeal->text(), FormatFloat(QStringLiteral(",0.0000"), base + points));
    QCOMPARE(form->cxedDoxod->text(), FormatFloat(QStringLiteral(",0.00"), 1000 * points));
    const QString finalShown = form->edtKursDeal->text();
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
    QCOMPARE(m_box->lastText(), QStringLiteral("Новая заявка введена успешно "));
    QCOMPARE(lastOrder(QStringLiteral("bu_swap")), stored);
    QCOMPARE(FormatFloat(QStringLiteral(",0.0000"), lastOrder(QStringLiteral("bu_cost")).toDouble()),
             finalShown);
}

// A letter in an amount is refused where it is typed, and the window says why; the number
// routines would otherwise drop it and read "1e30" as 130.
void TestOrderSave::amountFieldRefusesLetters() {
    auto form = m_fixture->newOrder(bsSale, 2);
    form->edtValue->setFocus();
    form->edtValue->clear();
    QTest::keyClicks(form->edtValue, QStringLiteral("1e30"));
    QCOMPARE(form->edtValue->text(), QStringLiteral("130"));
    QVERIFY2(form->lblMess->text().contains(QStringLiteral("только цифры")),
             qPrintable(form->lblMess->text()));
    form->edtValue->clear();
    form->edtValue->insert(QStringLiteral("1e30"));
    QCOMPARE(form->edtValue->text(), QString());
    QTest::keyClicks(form->edtValue, QStringLiteral("-1 000,5"));
    QCOMPARE(form->edtValue->text(), QStringLiteral("-1 000,5"));
}

// A save called again while the order is on its way, from inside the save's own message box,
// stores nothing more: the orders are counted, whatever the button shows.
void TestOrderSave::saveCalledAgainInFlightStoresNothing() {
    auto form = sellBuy(2, QStringLiteral("1000"), QStringLiteral("10"));
    // Installed after the last use of m_box, which the new instance replaces.
    TFrmZay *saving = form.get();
    MessageBox::setInstance(std::make_unique<ReenteringMessageBox>([saving] {
        saving->btnSave->setEnabled(true);
        saving->btnSaveClick();
        QTest::mouseClick(saving->btnSave, Qt::LeftButton);
    }));
    const int before = m_fixture->orderCount();
    form->btnSaveClick();
    QCOMPARE(m_fixture->orderCount(), before + 1);
}

// After the exchange's answer was lost the order may be stored: this window never sends it
// again, even when its button is enabled by anything else.
void TestOrderSave::saveCalledAgainAfterUnknownFateStoresNothing() {
    auto form = sellBuy(2, QStringLiteral("1000"), QStringLiteral("10"));
    saveWhileTheSessionIsEnded(*form);
    QVERIFY2(m_box->lastText().contains(QStringLiteral("неизвестно")), qPrintable(m_box->lastText()));
    const int before = m_fixture->orderCount();
    form->btnSaveClick();
    form->btnSave->setEnabled(true);
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
    form->btnSaveClick();
    QCOMPARE(m_fixture->orderCount(), before);
}

// The withdrawal window shows what is left of the order, at the base rate it was stored with.
void TestOrderSave::withdrawalShowsTheOrderAsStored() {
    m_fixture->exec(
        QStringLiteral("UPDATE d_buysale SET bu_osto = bu_kol - 1234.56, bu_sp = 3 WHERE bu_id = 28"));
    auto form = m_fixture->existingOrder(28, poReCall);
    const auto stored = [this](const char *column) {
        return m_fixture
            ->scalar(QStringLiteral("SELECT %1 FROM d_buysale WHERE bu_id = 28").arg(QLatin1String(column)))
            .toDouble();
    };
    QCOMPARE(form->edtValue->text(), FormatFloat(QStringLiteral(",0.00"), stored("bu_osto")));
    QCOMPARE(form->edtKurs->text(), FormatFloat(QStringLiteral(",0.0000"), stored("bu_basekurs")));
    QCOMPARE(form->edtSwap->text(), FormatFloat(QStringLiteral(",0.00##"), stored("bu_swap")));
    QCOMPARE(form->edtKursDeal->text(), FormatFloat(QStringLiteral(",0.0000"), stored("bu_cost")));
    // What is left of it, in the counter currency.
    QCOMPARE(form->cxedVlojen->text(), FormatFloat(QStringLiteral(",0.00"), stored("bu_osto * bu_basekurs")));
    QVERIFY(form->btnRecall->isVisible());
}

QTEST_MAIN(TestOrderSave)
#include "tst_ordersave.moc"
