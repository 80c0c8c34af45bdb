#include "boardfixture.h"
#include "core/numbertext.h"
#include "db/dberror.h"
#include "db/tdm.h"
#include "decimalseparatorscope.h"
#include "platform/recordingmessagebox.h"
#include "ui/archive/tfrmbitim.h"
#include "ui/board/boardoutage.h"
#include "ui/board/tfrmtablo.h"
#include "ui/common/datasettablemodel.h"
#include "ui/order/numericedit.h"
#include "ui/order/tfrmzay.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <random>

namespace {

// What a dealer does in one sitting, in order; the server session is ended before one of them.
enum Step { BoardRefresh, OrderSave, BoardTick, ArchiveRefresh, StepCount };

const char *stepName(int step) {
    static const char *const names[] = {"board refresh", "order save", "board tick", "archive refresh"};
    return names[step];
}

// Points far from every book's best, so that the order rests and can be counted.
const QString OrderPoints = QStringLiteral("1,25");
const QString OrderAmount = QStringLiteral("1500");

} // namespace

// The terminal's server session ends (an administrator, a failing network) at every point of a
// dealer's work on the board, in the order window and in the archive: the terminal binds a new
// session again, no window closes by itself, and the order goes to the exchange once.
class TestBackendLoss : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sessionEndsDuringWork_data();
    void sessionEndsDuringWork();
    void archiveComesBackWithoutTheBoard_data();
    void archiveComesBackWithoutTheBoard();
    void valuesReadByOtherWindowsComeBack_data();
    void valuesReadByOtherWindowsComeBack();

private:
    void step(int which);
    // One beat of the board's refresh timer.
    void tick();
    // Board ticks until the dealer is bound to a new session and the board reads again, as the
    // timer would do them.
    bool tickUntilBound();
    int storedOrders();

    RecordingMessageBox *m_box = nullptr;
    std::unique_ptr<DecimalSeparatorScope> m_comma;
    std::unique_ptr<BoardFixture> m_fixture;
    std::unique_ptr<TFrmZay> m_order;
    std::unique_ptr<TFrmBitim> m_archive;
    bool m_fateUnknown = false;
};

void TestBackendLoss::initTestCase() {
    m_box = RecordingMessageBox::install();
    SetThousandSeparator(u' ');
}

void TestBackendLoss::init() {
    if (!TestExchange::available())
        QSKIP("no exchange cluster");
    m_comma = std::make_unique<DecimalSeparatorScope>(u',');
    m_fixture = std::make_unique<BoardFixture>();
    m_fixture->showBoard();
    // The tests tick the board themselves.
    m_fixture->board()->tmr1->stop();
    m_box->clear();
    m_fateUnknown = false;
}

void TestBackendLoss::cleanup() {
    m_order.reset();
    m_archive.reset();
    m_fixture.reset();
    m_comma.reset();
}

int TestBackendLoss::storedOrders() {
    return m_fixture
        ->scalar(QStringLiteral(
                     "SELECT count(*) FROM d_buysale WHERE bu_ccl = %1 AND bu_kol = 1500 AND bu_swap = 1.25")
                     .arg(BoardFixture::Participant))
        .toInt();
}

void TestBackendLoss::tick() {
    QMetaObject::invokeMethod(m_fixture->board()->tmr1, "timeout", Qt::DirectConnection);
}

bool TestBackendLoss::tickUntilBound() {
    // Another window (the archive, the order window) may have bound a new session already; the
    // board still needs its beat to see it.
    for (int beat = 0; beat < 5 && (!DM->IsBound() || m_fixture->board()->outage()->isLost()); ++beat)
        tick();
    return DM->IsBound();
}

void TestBackendLoss::step(int which) {
    TFrmTablo *board = m_fixture->board();
    switch (which) {
    case BoardRefresh:
        board->Panel6Click();
        break;
    case OrderSave:
        if (!m_order) {
            m_order = std::make_unique<TFrmZay>();
            m_order->OperType = poInsert;
            m_order->BuySale = bsSale;
            m_order->cbbInVal = 2;
            m_order->show();
            for (auto [field, text] :
                 {std::pair{m_order->edtValue, OrderAmount}, std::pair{m_order->edtSwap, OrderPoints}}) {
                field->selectAll();
                QTest::keyClicks(field, text);
            }
        }
        QTest::mouseClick(m_order->btnSave, Qt::LeftButton);
        m_fateUnknown = m_box->lastText().contains(QStringLiteral("неизвестно"));
        break;
    case BoardTick:
        tick();
        break;
    case ArchiveRefresh:
        if (!m_archive) {
            m_archive = std::make_unique<TFrmBitim>();
            m_archive->show();
        }
        m_archive->btRefreshClick();
        break;
    }
}

void TestBackendLoss::sessionEndsDuringWork_data() {
    QTest::addColumn<QList<int>>("lossBefore");
    for (int s = 0; s < StepCount; ++s)
        QTest::newRow(stepName(s)) << QList<int>{s};
    // Two losses in one sitting, at points a fixed seed picks.
    std::mt19937 random(1213u);
    for (int row = 0; row < 3; ++row) {
        const int first = int(random() % StepCount);
        const int second = int(random() % StepCount);
        QTest::newRow(qPrintable(QStringLiteral("twice, seed row %1").arg(row)))
            << QList<int>{std::min(first, second), std::max(first, second)};
    }
}

void TestBackendLoss::sessionEndsDuringWork() {
    QFETCH(QList<int>, lossBefore);
    TFrmTablo *board = m_fixture->board();
    for (int s = 0; s < StepCount; ++s) {
        for (int loss : lossBefore) {
            if (loss == s && DM->Conn.isConnected())
                m_fixture->terminal().loseTerminalSession();
        }
        step(s);
        QVERIFY2(board->isVisible(), stepName(s));
        if (m_archive)
            QVERIFY2(m_archive->isVisible(), stepName(s));
    }
    QVERIFY(tickUntilBound());
    QVERIFY(!board->outage()->isLost());

    // The dealer finishes what the loss interrupted: closes a window whose order was refused
    // and saves the order from a new one (not when its fate is unknown), and reads the archive
    // again.
    if (m_order && m_order->isVisible() && !m_fateUnknown) {
        QCOMPARE(storedOrders(), 0);
        m_order->close();
        m_order.reset();
        step(OrderSave);
        QVERIFY2(!m_order->isVisible(), qPrintable(m_box->lastText()));
    }
    if (m_fateUnknown) {
        QVERIFY(m_order->isVisible());
        QVERIFY(storedOrders() <= 1);
    } else {
        QCOMPARE(storedOrders(), 1);
    }
    step(ArchiveRefresh);
    QVERIFY(m_archive->SE_BITIM.isActive());
    step(BoardRefresh);
    QVERIFY(DM->IsBound());
    QVERIFY(board->isVisible());
}

void TestBackendLoss::archiveComesBackWithoutTheBoard_data() {
    QTest::addColumn<bool>("restart");
    QTest::addColumn<bool>("clickWhileDown");
    QTest::newRow("session ended") << false << false;
    QTest::newRow("exchange restarted") << true << false;
    QTest::newRow("refresh while the exchange is down") << true << true;
}

// The dealer works in the archive alone, the board's timer standing still: "Обновить" brings the
// session back by itself, bound to the dealer again, and says nothing in English meanwhile.
void TestBackendLoss::archiveComesBackWithoutTheBoard() {
    QFETCH(bool, restart);
    QFETCH(bool, clickWhileDown);
    m_archive = std::make_unique<TFrmBitim>();
    m_archive->show();
    m_archive->btRefreshClick();
    QVERIFY(m_archive->SE_BITIM.isActive());
    m_box->clear();

    if (!restart) {
        m_fixture->terminal().loseTerminalSession();
    } else {
        m_fixture->shutExchange();
        if (clickWhileDown) {
            QTest::mouseClick(m_archive->btRefresh, Qt::LeftButton);
            QCOMPARE(m_box->shown().size(), 1);
            const QString said = m_box->lastText();
            QVERIFY2(said.at(0) >= QChar(0x0410) && said.at(0) <= QChar(0x044F), qPrintable(said));
            QCOMPARE(m_archive->model()->rowCount(), 0);
            m_box->clear();
        }
        m_fixture->reopenExchange();
    }
    QTest::mouseClick(m_archive->btRefresh, Qt::LeftButton);
    QVERIFY2(m_box->shown().isEmpty(), qPrintable(m_box->lastText()));
    QVERIFY(m_archive->SE_BITIM.isActive());
    QVERIFY(DM->IsBound());
}

void TestBackendLoss::valuesReadByOtherWindowsComeBack_data() {
    QTest::addColumn<int>("helper");
    QTest::newRow("GetStrValue") << 0;
    QTest::newRow("GetVarValue") << 1;
    QTest::newRow("RefreshDS after a read found the loss") << 2;
}

// The order window and the calculator read their rates through the data module's helpers, with
// the board's timer standing still: the first read after a loss comes back bound to the dealer.
void TestBackendLoss::valuesReadByOtherWindowsComeBack() {
    QFETCH(int, helper);
    const QString sql = QStringLiteral("SELECT count(*) FROM d_inst");
    const QString expected = m_fixture->scalar(sql);
    m_fixture->terminal().loseTerminalSession();
    QString read;
    if (helper == 0) {
        read = DM->GetStrValue(sql);
    } else if (helper == 1) {
        read = DM->GetVarValue(sql).toText();
    } else {
        DbQuery probe;
        probe.setSession(&DM->Conn);
        probe.setSql(sql);
        QVERIFY_THROWS_EXCEPTION(DbError, probe.open());
        QVERIFY(!DM->Conn.isConnected());
        DbQuery view;
        view.setSession(&DM->Conn);
        QVERIFY(DM->RefreshDS(view, QString(), sql));
        read = view.field(0).asString();
    }
    QCOMPARE(read, expected);
    QVERIFY(DM->IsBound());
}

QTEST_MAIN(TestBackendLoss)
#include "tst_backendloss.moc"
