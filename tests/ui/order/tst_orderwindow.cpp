/*
 * Qt Test cases that drive the order window (TFrmZay) against a live demo exchange and check what
 * the dealer would see on screen. Each test gets a fresh logged-in OrderFixture and a comma
 * decimal separator from init(), and cleanup() tears both down. A recording message box installed
 * once for the whole run captures every message, so tests can assert on the wording. Each test
 * opens a form through newOrder or existingOrder and drives its controls directly or through
 * OrderFixture::type and choose. It then compares the field texts, formatted with a space
 * thousands separator and a comma decimal separator, or it inspects enabled, visible and bold
 * states.
 */
#include "db/tdm.h"
#include "decimalseparatorscope.h"
#include "orderfixture.h"
#include "platform/recordingmessagebox.h"
#include "ui/order/numericedit.h"
#include "ui/order/tfrmzay.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

// The order window's modes and the rules that tie its fields together, against the demo
// exchange: instrument 1 is USD/UZS 7 days at the cross rate 12 850,45 with the formula's
// final rate 12 871,8126; order 35 is participant 25's buy/sell order addressed to us.
class TestOrderWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newOrderOpensAsTheBoardAsks_data();
    void newOrderOpensAsTheBoardAsks();
    void instrumentFromTheListIsPreselectedWithItsRates();
    void nonSystemOptionTogglesCounterpartyAndFill();
    void choosingAnInstrumentResetsPriceAndFillsTheBaseRate();
    void explicitPriceRecomputesFinalRateIncomeSumAndYield();
    void formulaShowsItsRateAndDerivedPoints();
    void unreachableDatabaseInFormulaModeShowsMinus9999();
    void ownParticipantCannotBeTheCounterparty();
    void counterOrderReversesAndFixesTheAnsweredOrder_data();
    void counterOrderReversesAndFixesTheAnsweredOrder();
    void nonCompetitiveWithoutDealsBecomesCompetitive();
    void missingOrderClosesTheWindow();
    void withdrawalShowsTheOrderAsStored();
    void accountBoxShowsPositionsAndRequirements();
    void leavingTheAmountWithoutAnInstrumentAsksOnce();

private:
    RecordingMessageBox *m_box = nullptr;
    std::unique_ptr<DecimalSeparatorScope> m_comma;
    std::unique_ptr<OrderFixture> m_fixture;
};

void TestOrderWindow::initTestCase() {
    // The recording box is installed once for the run. Each test clears it, so shown() and
    // lastText() reflect only that test's own steps.
    m_box = RecordingMessageBox::install();
    // With a space as the thousands separator, expected strings read like "12 850,4500".
    SetThousandSeparator(u' ');
}

void TestOrderWindow::init() {
    // The skip happens before any fixture is built, so a missing cluster costs nothing.
    if (!TestExchange::available())
        QSKIP("no exchange cluster");
    m_box->clear();
    // The comma scope is created before the fixture, so the form formats with a comma from the
    // start. cleanup() destroys the fixture first, while the comma is still in effect.
    m_comma = std::make_unique<DecimalSeparatorScope>(u',');
    m_fixture = std::make_unique<OrderFixture>();
    QVERIFY(m_fixture->loggedIn());
    // This second clear drops any messages raised during the fixture's login, so tests see only
    // the form's own messages.
    m_box->clear();
}

void TestOrderWindow::cleanup() {
    m_fixture.reset();
    m_comma.reset();
}

void TestOrderWindow::newOrderOpensAsTheBoardAsks_data() {
    QTest::addColumn<int>("buySale");
    QTest::addColumn<bool>("buyFirst");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("incomeLabel");
    // The buy row expects the buy/sell title and the income label. The sell row expects the
    // sell/buy title and the expense label.
    QTest::newRow("buy/sell") << int(bsBuy) << true << QStringLiteral("Заявки на покупку/продажу")
                              << QStringLiteral("Доход (в сопряженной  валюте)");
    QTest::newRow("sell/buy") << int(bsSale) << false << QStringLiteral("Заявки на продажу/покупку")
                              << QStringLiteral("Расход (в сопряженной  валюте)");
}

void TestOrderWindow::newOrderOpensAsTheBoardAsks() {
    QFETCH(int, buySale);
    QFETCH(bool, buyFirst);
    QFETCH(QString, title);
    QFETCH(QString, incomeLabel);
    // The column holds an int, so it is cast back to TBuySale here.
    auto form = m_fixture->newOrder(TBuySale(buySale));
    QCOMPARE(form->windowTitle(), QStringLiteral("Ввод новой заявки и изменение заявки"));
    QCOMPARE(form->size(), QSize(588, 842));
    QCOMPARE(form->rbBuy->isChecked(), buyFirst);
    QCOMPARE(form->rbSell->isChecked(), !buyFirst);
    // These four options must be checked by default. QVERIFY2 names the failing button by its
    // text.
    for (QRadioButton *checked : {form->rbSys, form->rbCon, form->rbCost, form->rbNoTotal})
        QVERIFY2(checked->isChecked(), qPrintable(checked->text()));
    QCOMPARE(form->edtValue->text(), QStringLiteral("0,00"));
    QCOMPARE(form->edtSwap->text(), QStringLiteral("0,00"));
    QVERIFY(!form->cbbContrAgent->isEnabled());
    QVERIFY(!form->rbTotal->isEnabled() && !form->rbNoTotal->isEnabled());
    QVERIFY(!form->rbCon->isEnabled() && !form->rbNoCon->isEnabled());
    QVERIFY(!form->edtKursDeal->isEnabled());
    QCOMPARE(form->lblTitle->text(), title);
    QCOMPARE(form->lblDoxod->text(), incomeLabel);
    // An index of -1 means no instrument is chosen yet.
    QCOMPARE(form->cbbInst->currentIndex(), -1);
    QVERIFY(form->btnSave->isVisible() && form->btnSave->isEnabled());
    QVERIFY(!form->btnRecall->isVisible());
    QVERIFY(!form->btnCalc->isVisible());
    // Only the side the window opened with is shown in bold.
    QVERIFY((buyFirst ? form->rbBuy : form->rbSell)->font().bold());
    QVERIFY(!(buyFirst ? form->rbSell : form->rbBuy)->font().bold());
    QCOMPARE(form->lblMess->text(), QString());
    QVERIFY(m_box->shown().isEmpty());
}

void TestOrderWindow::instrumentFromTheListIsPreselectedWithItsRates() {
    // Passing instrument 1 preselects it. edtKurs shows the cross rate with four decimals, and
    // calcKurs holds the formula's rate.
    auto form = m_fixture->newOrder(bsSale, 1);
    QCOMPARE(form->cbbInst->currentData().toInt(), 1);
    QCOMPARE(form->edtKurs->text(), QStringLiteral("12 850,4500"));
    QCOMPARE(form->calcKurs, 12871.8126);
    // Set after the window is up, it works the same way.
    form->SetInstrument(4);
    QCOMPARE(form->edtKurs->text(), QStringLiteral("1,0443"));
}

void TestOrderWindow::nonSystemOptionTogglesCounterpartyAndFill() {
    auto form = m_fixture->newOrder(bsSale, 1);
    // rbTotal is unchecked first, so the check at the end can only pass if going back to system
    // mode resets the fill option.
    form->rbTotal->setChecked(false);
    form->rbNoSys->setChecked(true);
    QVERIFY(form->cbbContrAgent->isEnabled());
    QVERIFY(form->rbTotal->isEnabled() && form->rbNoTotal->isEnabled());
    QVERIFY(form->rbNoSys->font().bold() && !form->rbSys->font().bold());
    form->rbTotal->setChecked(true);
    form->rbSys->setChecked(true);
    QVERIFY(!form->cbbContrAgent->isEnabled());
    QVERIFY(!form->rbTotal->isEnabled() && !form->rbNoTotal->isEnabled());
    QVERIFY(form->rbNoTotal->isChecked());
}

void TestOrderWindow::choosingAnInstrumentResetsPriceAndFillsTheBaseRate() {
    auto form = m_fixture->newOrder(bsSale);
    form->rbFormula->setChecked(true);
    OrderFixture::type(form->edtSwap, QStringLiteral("77"));
    // Choosing instrument 3 undoes the formula mode and the typed points: price goes back to
    // explicit (rbCost), points to 0,00, and the base and formula rates are filled.
    OrderFixture::choose(*form, 3);
    QVERIFY(form->rbCost->isChecked());
    QCOMPARE(form->edtSwap->text(), QStringLiteral("0,00"));
    QCOMPARE(form->edtKurs->text(), QStringLiteral("13 420,1200"));
    QCOMPARE(form->calcKurs, 13535.066);
}

void TestOrderWindow::explicitPriceRecomputesFinalRateIncomeSumAndYield() {
    auto form = m_fixture->newOrder(bsBuy, 2);
    form->edtKurs->setValue(11000);
    OrderFixture::type(form->edtValue, QStringLiteral("1000000"));
    OrderFixture::type(form->edtSwap, QStringLiteral("150"));
    // The final rate is 11 000 + 150 = 11 150. The income is 1 000 000 × 150 = 150 000 000, and
    // the invested sum is 1 000 000 × 11 000.
    QCOMPARE(form->edtKursDeal->text(), QStringLiteral("11 150,0000"));
    QCOMPARE(form->cxedDoxod->text(), QStringLiteral("150 000 000,00"));
    QCOMPARE(form->cxedVlojen->text(), QStringLiteral("11 000 000 000,00"));
    // 150 × 100 × 365 / (11 000 × 30)
    QCOMPARE(form->cxedDoxodnost->text(), QStringLiteral("16,59"));
    // Negative points lower the final rate: 11 000 − 20 = 10 980.
    OrderFixture::type(form->edtSwap, QStringLiteral("-20"));
    QCOMPARE(form->edtKursDeal->text(), QStringLiteral("10 980,0000"));
}

void TestOrderWindow::formulaShowsItsRateAndDerivedPoints() {
    auto form = m_fixture->newOrder(bsSale, 1);
    form->rbFormula->setChecked(true);
    // Formula mode shows the calculate button and locks the points field, leaving only the base
    // rate editable.
    QVERIFY(form->btnCalc->isVisible());
    QVERIFY(!form->edtSwap->isEnabled());
    QVERIFY(form->edtKurs->isEnabled());
    QCOMPARE(form->edtKursDeal->text(), QStringLiteral("12 871,8126"));
    // 12 871,8126 − 12 850,45 = 21,3626: shown, and later read, with the four decimals the
    // exchange stores as the order's points.
    QCOMPARE(form->edtSwap->text(), QStringLiteral("21,3626"));
    QCOMPARE(NumberTextToFloat(form->edtSwap->text()), 21.3626);
    // A new base rate asks the formula again.
    form->edtKurs->setValue(12000);
    // The bounds are loose because the new rate comes from the server's formula, not from a fixed
    // figure.
    QVERIFY(form->calcKurs > 12000 && form->calcKurs < 12100);
    // Both fields follow calcKurs: the final rate equals it, and the points are its difference
    // from the base.
    QCOMPARE(form->edtKursDeal->value(), form->calcKurs);
    QCOMPARE(form->edtSwap->value(), form->calcKurs - 12000);
}

void TestOrderWindow::unreachableDatabaseInFormulaModeShowsMinus9999() {
    auto form = m_fixture->newOrder(bsSale, 1);
    form->rbFormula->setChecked(true);
    // A lost session alone is brought back by the read; the server must be out of reach.
    m_fixture->terminal().makeDatabaseUnreachable();
    DM->Conn.disconnect();
    form->edtKurs->setValue(12000);
    // When the formula cannot be read, the final rate shows -9999. The points then come out as −9
    // 999 − 12 000 = −21 999.
    QCOMPARE(form->edtKursDeal->text(), QStringLiteral("-9 999,0000"));
    QCOMPARE(form->edtSwap->value(), -9999.0 - 12000);
    // The failure surfaces only in the fields; no message box is raised.
    QVERIFY(m_box->shown().isEmpty());
}

void TestOrderWindow::ownParticipantCannotBeTheCounterparty() {
    auto form = m_fixture->newOrder(bsSale, 1);
    form->rbNoSys->setChecked(true);
    // Picking our own participant raises a message and leaves the counterparty list with no
    // selection.
    OrderFixture::choose(*form, OrderFixture::Participant, true);
    QCOMPARE(m_box->lastText(), QStringLiteral("Выберите другой банк!"));
    QCOMPARE(form->cbbContrAgent->currentIndex(), -1);
    m_box->clear();
    // Participant 9 is another bank, so it is accepted without a message.
    OrderFixture::choose(*form, 9, true);
    QCOMPARE(form->cbbContrAgent->currentData().toInt(), 9);
    QVERIFY(m_box->shown().isEmpty());
}

void TestOrderWindow::counterOrderReversesAndFixesTheAnsweredOrder_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("sellFirst");
    QTest::addColumn<int>("counterparty");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("points");
    // Participant 25's buy/sell order addressed to us, and participant 17's system sell/buy order.
    QTest::newRow("addressed buy/sell")
        << 35 << true << 25 << QStringLiteral("80 000,00") << QStringLiteral("34,00");
    // The system row has no counterparty (0) and an empty points string, so the points check is
    // skipped for it.
    QTest::newRow("system sell/buy") << 25 << false << 0 << QStringLiteral("150 000,00") << QString();
}

void TestOrderWindow::counterOrderReversesAndFixesTheAnsweredOrder() {
    QFETCH(int, id);
    QFETCH(bool, sellFirst);
    QFETCH(int, counterparty);
    QFETCH(QString, amount);
    QFETCH(QString, points);
    // poInsert on someone else's order opens a counter order. Its side is the reverse of the
    // answered one: the buy/sell order 35 is answered with a sell.
    auto form = m_fixture->existingOrder(id, poInsert);
    QVERIFY(form->isVisible());
    QCOMPARE(form->rbSell->isChecked(), sellFirst);
    QCOMPARE(form->rbNoSys->isChecked(), counterparty > 0);
    // An empty selection maps to 0, so a system order compares equal to counterparty 0.
    QCOMPARE(form->cbbContrAgent->currentIndex() < 0 ? 0 : form->cbbContrAgent->currentData().toInt(),
             counterparty);
    QCOMPARE(form->edtValue->text(), amount);
    if (!points.isEmpty())
        QCOMPARE(form->edtSwap->text(), points);
    // The answered order fixes the instrument and the counterparty, so both lists are locked.
    QVERIFY(TFrmZay::isListReadOnly(form->cbbInst));
    QVERIFY(TFrmZay::isListReadOnly(form->cbbContrAgent));
    // The final rate always equals base plus points, whatever the loaded order holds.
    QCOMPARE(form->edtKursDeal->value(), form->edtKurs->value() + form->edtSwap->value());
    QVERIFY(form->btnSave->isVisible());
}

void TestOrderWindow::nonCompetitiveWithoutDealsBecomesCompetitive() {
    // Order 41 is participant 9's non-competitive sell/buy order on EUR/UZS.
    m_fixture->exec(QStringLiteral("DELETE FROM d_deals WHERE de_cvi = 3"));
    auto form = m_fixture->existingOrder(41, poInsert);
    QCOMPARE(form->lblMess->text(), QStringLiteral("Не было еще сделок по выбранному инструменту."));
    QVERIFY(form->rbCon->isChecked());
    QVERIFY(form->rbBuy->isChecked());
}

void TestOrderWindow::missingOrderClosesTheWindow() {
    // Both the counter mode and the withdrawal mode must refuse an unknown id.
    for (TPostOperType mode : {poInsert, poReCall}) {
        m_box->clear();
        auto form = m_fixture->existingOrder(999999, mode);
        QCOMPARE(m_box->lastText(), QStringLiteral("Нет в таблице заявок по ID: 999999. Форма закрывается"));
        // The window may close only after the call returns, so QTRY_VERIFY polls until it is
        // hidden.
        QTRY_VERIFY(!form->isVisible());
    }
}

void TestOrderWindow::withdrawalShowsTheOrderAsStored() {
    // Order 28: our own non-system sell/buy order to participant 9, 150 000 at 135 points.
    auto form = m_fixture->existingOrder(28, poReCall);
    QVERIFY(form->rbSell->isChecked());
    QVERIFY(form->rbNoSys->isChecked());
    QCOMPARE(form->cbbContrAgent->currentData().toInt(), 9);
    QCOMPARE(form->edtValue->text(), QStringLiteral("150 000,00"));
    QCOMPARE(form->edtSwap->text(), QStringLiteral("135,00"));
    // Withdrawal mode swaps the save button for the recall button.
    QVERIFY(form->btnRecall->isVisible());
    QVERIFY(!form->btnSave->isVisible());
}

void TestOrderWindow::accountBoxShowsPositionsAndRequirements() {
    auto form = m_fixture->newOrder(bsSale, 2);
    // The expected position is read from the account table, not fixed, so the test holds whatever
    // the demo balances are.
    const QString usd = m_fixture->scalar(QStringLiteral(
        "SELECT round(ac_fctvir) FROM d_accmn WHERE ac_ucl = 7 AND ac_vip = 2 AND ac_type = 7"));
    QCOMPARE(NumberTextToFloat(form->edtUSD->text()), usd.toDouble());
    OrderFixture::type(form->edtValue, QStringLiteral("100000"));
    OrderFixture::type(form->edtSwap, QStringLiteral("150"));
    // On the sell side the requirement is the amount itself.
    QCOMPARE(form->edtUSDReq->text(), QStringLiteral("100 000"));
    // 100 000 × 12 850,45 × 0,0001
    QCOMPARE(form->edtUZSReq->text(), QStringLiteral("128 505"));
    QCOMPARE(form->EdtEURReq->text(), QString());
    form->rbBuy->setChecked(true);
    QCOMPARE(form->edtUSDReq->text(), QString());
    // On the buy side the requirement is 100 000 × 12 850,45 = 1 285 045 000 plus the same 128
    // 505, which gives 1 285 173 505.
    QCOMPARE(form->edtUZSReq->text(), QStringLiteral("1 285 173 505"));
    OrderFixture::type(form->edtSwap, QStringLiteral("0"));
    // With zero points the requirement field is cleared.
    QCOMPARE(form->edtUZSReq->text(), QString());
}

QTEST_MAIN(TestOrderWindow)
namespace {

// A box as the dealer meets it: it takes the focus while it is up and gives it back to the
// field that had it.
class FocusTakingBox : public RecordingMessageBox {
public:
    // It records the message like its base class, then drops and retakes the focus on the widget
    // that had it. That makes the focused field leave and re-enter once more, just as it would for
    // a real dealer.
    void show(QWidget *parent, const QString &caption, const QString &text) override {
        RecordingMessageBox::show(parent, caption, text);
        // If nothing has the focus, only the recording happens.
        if (QWidget *had = QApplication::focusWidget()) {
            had->clearFocus();
            had->setFocus();
        }
    }
};

} // namespace

// Tab from the amount lands on the points, the box about the instrument takes the focus and
// gives it back there, and the instrument list then takes it: the points field leaves twice on
// the way, and each time would have asked again.
void TestOrderWindow::leavingTheAmountWithoutAnInstrumentAsksOnce() {
    auto form = m_fixture->newOrder(bsSale);
    form->activateWindow();
    // Without an active window, focus changes and Tab would not reach the form's fields.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->edtValue->setFocus();
    auto box = std::make_unique<FocusTakingBox>();
    FocusTakingBox *asking = box.get();
    // setInstance hands back the box that was in place, which is kept so it can be put back.
    std::unique_ptr<MessageBox> recording = MessageBox::setInstance(std::move(box));
    QTest::keyClick(form->edtValue, Qt::Key_Tab);
    // The results are copied out first, because the box handed back at the restore is discarded,
    // which leaves asking dangling.
    const qsizetype asked = asking->shown().size();
    const QString text = asking->lastText();
    // The recording box is restored before any QCOMPARE, so a failing comparison cannot leave the
    // focus-taking box installed for later tests.
    MessageBox::setInstance(std::move(recording));
    QCOMPARE(asked, qsizetype(1));
    QCOMPARE(text, QStringLiteral("Выберите инструмент"));
    // After the single message, the focus ends on the instrument list.
    QCOMPARE(form->focusWidget(), form->cbbInst);
}

#include "tst_orderwindow.moc"
