#include "boardfixture.h"
#include "core/numbertext.h"
#include "modalscript.h"
#include "orderargs.h"
#include "orderfixture.h"
#include "platform/recordingmessagebox.h"
#include "tradingsession.h"
#include "ui/board/boardactions.h"
#include "ui/board/boardlayout.h"
#include "ui/board/boardviews.h"
#include "ui/board/tfrmtablo.h"
#include "ui/calc/tfrmcalc.h"
#include "ui/common/clicklabel.h"
#include "ui/common/datasetgrid.h"
#include "ui/common/datasettablemodel.h"
#include "ui/order/numericedit.h"
#include "ui/order/tfrmzay.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

const QString OwnDealAlert = QStringLiteral("Новая сделка с участием вашего банка");

// USD/UZS 7 days. Its demo book holds a sell/buy order at 28 points and a buy/sell order at
// 36: an order at 32 rests between them and is the best of its side.
constexpr int Instrument = 1;
const QString RestingPoints = QStringLiteral("32");

} // namespace

// The dealer trades end to end from the board: a command opens the order window, the order
// goes to the exchange, and the board shows the order, the deal and the alert once it is closed.
class TestOrderBoard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newOrderAppearsInItsBook();
    void crossingOrderMakesADealAndAlerts_data();
    void crossingOrderMakesADealAndAlerts();
    void calculatorOpensForTheCurrentInstrument();

private:
    TFrmTablo *board() const { return m_fixture->board(); }
    BoardViews *views() const { return board()->views(); }
    BoardLayout *panels() const { return board()->panels(); }
    void showBoardOn(int inId);
    // A sell/buy order entered through "Новая заявка" of the sell/buy book; returns its id.
    int enterSellBuy(const QString &amount, const QString &points);
    // A buy/sell order of participant 11 sent from its own terminal, and that terminal's matching.
    void otherBankBuySell(double amount, double points, bool match);

    RecordingMessageBox *m_box = nullptr;
    std::unique_ptr<BoardFixture> m_fixture;
    std::unique_ptr<ModalScript> m_script;
};

void TestOrderBoard::initTestCase() {
    m_box = RecordingMessageBox::install();
    // A workstation that groups thousands with ',' and writes '.' before the decimals: the rates
    // and sums the window shows must still read back as the numbers they are.
    SetDecimalSeparator(u'.');
    SetThousandSeparator(u',');
}

void TestOrderBoard::init() {
    if (!TestExchange::available())
        QSKIP("no exchange cluster");
    m_box->clear();
    m_fixture = std::make_unique<BoardFixture>();
    m_script = std::make_unique<ModalScript>();
    FrmCalc = new TFrmCalc;
}

void TestOrderBoard::cleanup() {
    delete FrmCalc;
    FrmCalc = nullptr;
    m_script.reset();
    m_fixture.reset();
}

void TestOrderBoard::showBoardOn(int inId) {
    m_fixture->showBoard();
    panels()->cxGridInst->setCurrentRow(views()->instModel()->rowOfKey(inId));
    QCOMPARE(views()->currentInstrument(), inId);
}

int TestOrderBoard::enterSellBuy(const QString &amount, const QString &points) {
    m_script->when("TFrmZay", [amount, points](QWidget *window) {
        auto &form = *static_cast<TFrmZay *>(window);
        OrderFixture::choose(form, Instrument);
        OrderFixture::type(form.edtValue, amount);
        OrderFixture::type(form.edtSwap, points);
        QTest::mouseClick(form.btnSave, Qt::LeftButton);
    });
    QTest::mouseClick(panels()->Panel4, Qt::LeftButton);
    return m_fixture
        ->scalar(QStringLiteral("SELECT max(bu_id) FROM d_buysale WHERE bu_ccl = %1")
                     .arg(BoardFixture::Participant))
        .toInt();
}

void TestOrderBoard::otherBankBuySell(double amount, double points, bool match) {
    TradingSession other(m_fixture->terminal().exchange().terminalConnInfo());
    const LoginResult dealer = other.login("dealer4", "pass4");
    QCOMPARE(dealer.errCode, 0);
    OrderArgs order;
    order.ccl = int(dealer.bankCode);
    order.cus = int(dealer.userCode);
    order.cvi = Instrument;
    order.buySale = 0;
    order.swap = points;
    order.kol = amount;
    order.baseK = m_fixture->scalar(QStringLiteral("SELECT df_getcrosskurs(%1)").arg(Instrument)).toDouble();
    const CallResult stored = other.addBs(order);
    QVERIFY2(stored.res > 0, stored.resStr.c_str());
    if (match)
        other.doDeal();
}

void TestOrderBoard::newOrderAppearsInItsBook() {
    showBoardOn(Instrument);
    const int before = views()->zSaleModel()->rowCount();
    const int id = enterSellBuy(QStringLiteral("1000"), RestingPoints);
    QCOMPARE(m_script->shown("TFrmZay"), 1);
    QCOMPARE(m_box->lastText(), QStringLiteral("Новая заявка введена успешно "));
    const int row = views()->zSaleModel()->rowOfKey(id);
    QVERIFY(row >= 0);
    QCOMPARE(views()->zSaleModel()->rowCount(), before + 1);
    QCOMPARE(views()->zSaleModel()->valueAt(row, QStringLiteral("BU_SWAP")).toDouble(), 32.0);
    QCOMPARE(views()->zBuyModel()->rowOfKey(id), -1);
}

void TestOrderBoard::crossingOrderMakesADealAndAlerts_data() {
    QTest::addColumn<bool>("theirsFirst");
    QTest::addColumn<double>("theirAmount");
    QTest::addColumn<bool>("oursRests");
    // Our 1 000 fills their 500 and the other half waits in the book.
    QTest::newRow("ours crosses a resting order") << true << 500.0 << true;
    // Their 1 000 arrives later and takes all of ours.
    QTest::newRow("another bank crosses ours") << false << 1000.0 << false;
}

void TestOrderBoard::crossingOrderMakesADealAndAlerts() {
    QFETCH(bool, theirsFirst);
    QFETCH(double, theirAmount);
    QFETCH(bool, oursRests);
    showBoardOn(Instrument);
    if (theirsFirst)
        otherBankBuySell(theirAmount, RestingPoints.toDouble(), false);
    QSignalSpy status(board(), &TFrmTablo::statusMessage);
    const int id = enterSellBuy(QStringLiteral("1000"), RestingPoints);
    if (!theirsFirst) {
        QVERIFY(views()->zSaleModel()->rowOfKey(id) >= 0);
        QVERIFY(!status.contains(QVariantList{OwnDealAlert}));
        otherBankBuySell(theirAmount, RestingPoints.toDouble(), true);
        QTest::mouseClick(panels()->Panel6, Qt::LeftButton);
    }

    const int deal =
        m_fixture->scalar(QStringLiteral("SELECT de_id FROM d_deals WHERE de_sale = %1").arg(id)).toInt();
    QVERIFY(deal > 0);
    QCOMPARE(m_fixture->scalar(QStringLiteral("SELECT de_kol::int FROM d_deals WHERE de_id = %1").arg(deal)),
             QString::number(int(theirAmount)));
    QVERIFY(views()->dealsModel()->rowOfKey(deal) >= 0);
    QVERIFY(status.contains(QVariantList{OwnDealAlert}));
    QCOMPARE(views()->zSaleModel()->rowOfKey(id) >= 0, oursRests);
    // The notice is news, not a state: the ordinary status line comes back.
    board()->ownDealNotice()->start(1);
    QTRY_COMPARE(status.last(), QVariantList{QString()});
}

void TestOrderBoard::calculatorOpensForTheCurrentInstrument() {
    constexpr int Euro = 3;
    showBoardOn(Euro);
    QList<int> calculatorFor;
    m_script->when("TFrmCalc", [&calculatorFor](QWidget *window) {
        auto *calc = static_cast<TFrmCalc *>(window);
        calculatorFor << calc->InID;
        QVERIFY(!calc->edtBaseKurs->text().isEmpty());
    });
    m_script->when("TFrmZay", [](QWidget *window) {
        auto &form = *static_cast<TFrmZay *>(window);
        QCOMPARE(form.cbbInst->currentData().toInt(), Euro);
        form.rbFormula->setChecked(true);
        QVERIFY(form.btnCalc->isVisible());
        QTest::mouseClick(form.btnCalc, Qt::LeftButton);
    });
    board()->actions()->mniInNewBuy->trigger();
    board()->ShowCalc(views()->currentInstrument());
    QCOMPARE(calculatorFor, (QList<int>{Euro, Euro}));
    QCOMPARE(FrmCalc->InID, 0);
}

QTEST_MAIN(TestOrderBoard)
#include "tst_orderboard.moc"
