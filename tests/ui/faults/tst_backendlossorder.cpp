#include "boardfixture.h"
#include "db/tdm.h"
#include "decimalseparatorscope.h"
#include "modalscript.h"
#include "platform/recordingmessagebox.h"
#include "ui/board/boardoutage.h"
#include "ui/board/boardviews.h"
#include "ui/board/tfrmtablo.h"
#include "ui/common/datasettablemodel.h"
#include "ui/order/numericedit.h"
#include "ui/order/tfrmzay.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// A modal box as the dealer meets it: while it is up the board's refresh timer may fire behind
// it, and a box that opens meanwhile stacks on top of it.
class ModalBox : public RecordingMessageBox {
public:
    void show(QWidget *parent, const QString &caption, const QString &text) override {
        RecordingMessageBox::show(parent, caption, text);
        up();
    }
    bool confirm(QWidget *parent, const QString &caption, const QString &text) override {
        const bool yes = RecordingMessageBox::confirm(parent, caption, text);
        up();
        return yes;
    }

    // Whether the dealer leaves each box up long enough for one beat of the board's timer.
    bool tickBehind = false;
    int mostStacked = 0;

private:
    void up() {
        ++m_depth;
        mostStacked = std::max(mostStacked, m_depth);
        if (tickBehind && FrmTablo)
            QMetaObject::invokeMethod(FrmTablo->tmr1, "timeout", Qt::DirectConnection);
        --m_depth;
    }
    int m_depth = 0;
};

const QString OrderAmount = QStringLiteral("1500");
const QString OrderPoints = QStringLiteral("1,25");

} // namespace

// The terminal's server session ends while the dealer has the order window open on the board:
// the dealer's next press goes through on one new session, or fails once with one box that
// says what happened; the board behind fills its grids again, and nothing is sent twice.
class TestBackendLossOrder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void withdrawalAfterTheLoss_data();
    void withdrawalAfterTheLoss();
    void saveAfterTheLoss_data();
    void saveAfterTheLoss();
    void saveWhileTheExchangeIsUnreachable();

private:
    TFrmTablo *board() const { return m_fixture->board(); }
    void tick() { QMetaObject::invokeMethod(board()->tmr1, "timeout", Qt::DirectConnection); }
    // Ends the session and lets the board's timer find out first when asked.
    void loseSession(bool boardFirst);
    // The board shows what it showed before the loss and works on a bound session.
    void boardIsBack();
    // Types the amount and the points of the order the cases save.
    static void typeOrder(TFrmZay *form);
    int storedOrders();

    ModalBox *m_box = nullptr;
    std::unique_ptr<DecimalSeparatorScope> m_comma;
    std::unique_ptr<BoardFixture> m_fixture;
    std::unique_ptr<ModalScript> m_script;
    int m_instruments = 0;
    int m_accounts = 0;
    quint64 m_connection = 0;
};

void TestBackendLossOrder::initTestCase() {
    auto box = std::make_unique<ModalBox>();
    m_box = box.get();
    MessageBox::setInstance(std::move(box));
    SetThousandSeparator(u' ');
}

void TestBackendLossOrder::init() {
    if (!TestExchange::available())
        QSKIP("no exchange cluster");
    m_comma = std::make_unique<DecimalSeparatorScope>(u',');
    m_fixture = std::make_unique<BoardFixture>();
    m_fixture->showBoard();
    board()->tmr1->stop(); // the tests beat the timer themselves
    m_script = std::make_unique<ModalScript>();
    m_box->clear();
    m_box->mostStacked = 0;
    m_box->tickBehind = false;
    m_instruments = board()->views()->instModel()->rowCount();
    m_accounts = board()->views()->accModel()->rowCount();
    m_connection = DM->Conn.connectionNumber();
}

void TestBackendLossOrder::cleanup() {
    m_script.reset();
    m_fixture.reset();
    m_comma.reset();
}

void TestBackendLossOrder::loseSession(bool boardFirst) {
    m_fixture->terminal().loseTerminalSession();
    if (boardFirst) {
        tick();
        QVERIFY(board()->outage()->isLost());
    }
}

void TestBackendLossOrder::boardIsBack() {
    QVERIFY(!board()->outage()->isLost());
    QVERIFY(DM->IsBound());
    QCOMPARE(board()->views()->instModel()->rowCount(), m_instruments);
    QCOMPARE(board()->views()->accModel()->rowCount(), m_accounts);
    QVERIFY(board()->views()->dealsModel()->rowCount() > 0);
}

int TestBackendLossOrder::storedOrders() {
    return m_fixture
        ->scalar(QStringLiteral(
                     "SELECT count(*) FROM d_buysale WHERE bu_ccl = %1 AND bu_kol = 1500 AND bu_swap = 1.25")
                     .arg(BoardFixture::Participant))
        .toInt();
}

void TestBackendLossOrder::typeOrder(TFrmZay *form) {
    for (auto [field, text] :
         {std::pair{form->edtValue, OrderAmount}, std::pair{form->edtSwap, OrderPoints}}) {
        field->selectAll();
        QTest::keyClicks(field, text);
    }
}

void TestBackendLossOrder::withdrawalAfterTheLoss_data() {
    QTest::addColumn<bool>("boardFirst");
    QTest::addColumn<bool>("tickBehind");
    QTest::newRow("the dealer presses first") << false << false;
    QTest::newRow("the board finds out first") << true << false;
    QTest::newRow("the board ticks behind every box") << false << true;
    QTest::newRow("the board finds out first and ticks behind every box") << true << true;
}

void TestBackendLossOrder::withdrawalAfterTheLoss() {
    QFETCH(bool, boardFirst);
    QFETCH(bool, tickBehind);
    const int id = m_fixture->addOrder(BoardFixture::Participant, m_fixture->firstInstrument(), 1, 3.5);
    board()->RefreshData();
    m_script->when("TFrmZay", [&](QWidget *window) {
        auto *form = static_cast<TFrmZay *>(window);
        loseSession(boardFirst);
        m_box->tickBehind = tickBehind;
        m_box->clear();
        m_box->setNextAnswer(true);
        QTest::mouseClick(form->btnRecall, Qt::LeftButton);
        // One press: the confirmation and nothing else, and the order is withdrawn.
        QCOMPARE(m_box->shown().size(), 1);
        QVERIFY(m_box->shown().first().confirmation);
        QVERIFY(!form->btnRecall->isVisible());
    });
    board()->ShowZay(poReCall, bsBuy, id, -1);
    QCOMPARE(m_script->shown("TFrmZay"), 1);
    QCOMPARE(m_fixture->scalar(QStringLiteral("SELECT bu_sp FROM d_buysale WHERE bu_id = %1").arg(id)),
             QStringLiteral("4"));
    QCOMPARE(DM->Conn.connectionNumber(), m_connection + 1); // one new backend for one loss
    QCOMPARE(m_box->mostStacked, 1);
    boardIsBack();
}

void TestBackendLossOrder::saveAfterTheLoss_data() {
    withdrawalAfterTheLoss_data();
}

void TestBackendLossOrder::saveAfterTheLoss() {
    QFETCH(bool, boardFirst);
    QFETCH(bool, tickBehind);
    m_script->when("TFrmZay", [&](QWidget *window) {
        auto *form = static_cast<TFrmZay *>(window);
        typeOrder(form);
        loseSession(boardFirst);
        m_box->tickBehind = tickBehind;
        m_box->clear();
        QTest::mouseClick(form->btnSave, Qt::LeftButton);
        QCOMPARE(m_box->lastText(), QStringLiteral("Новая заявка введена успешно "));
        QCOMPARE(m_box->shown().size(), 1);
    });
    board()->ShowZay(poInsert, bsSale, 0, 2);
    QCOMPARE(m_script->shown("TFrmZay"), 1);
    QCOMPARE(storedOrders(), 1);
    QCOMPARE(DM->Conn.connectionNumber(), m_connection + 1);
    QCOMPARE(m_box->mostStacked, 1);
    boardIsBack();
}

void TestBackendLossOrder::saveWhileTheExchangeIsUnreachable() {
    const QString reachable = DM->Conn.connectString();
    m_script->when("TFrmZay", [&](QWidget *window) {
        auto *form = static_cast<TFrmZay *>(window);
        typeOrder(form);
        m_fixture->terminal().makeDatabaseUnreachable();
        m_fixture->terminal().loseTerminalSession();
        m_box->tickBehind = true;
        m_box->clear();
        QTest::mouseClick(form->btnSave, Qt::LeftButton);
        // One box, the window's own, saying that the database did not answer; the board behind
        // says it on the status line only.
        QCOMPARE(m_box->shown().size(), 1);
        QVERIFY2(m_box->lastText().startsWith(QStringLiteral("Сервер БД не ответил")),
                 qPrintable(m_box->lastText()));
        QCOMPARE(m_box->mostStacked, 1);
        QVERIFY(board()->outage()->isLost());
        QVERIFY(form->btnSave->isEnabled());

        // The exchange is back: the next press sends the order once.
        DM->Conn.setConnectString(reachable);
        m_box->clear();
        QTest::mouseClick(form->btnSave, Qt::LeftButton);
        QCOMPARE(m_box->lastText(), QStringLiteral("Новая заявка введена успешно "));
    });
    board()->ShowZay(poInsert, bsSale, 0, 2);
    QCOMPARE(storedOrders(), 1);
    QCOMPARE(m_box->mostStacked, 1);
    boardIsBack();
}

QTEST_MAIN(TestBackendLossOrder)
#include "tst_backendlossorder.moc"
