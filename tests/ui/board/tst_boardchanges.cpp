#include "boardfixture.h"
#include "db/tdm.h"
#include "delayedlink.h"
#include "platform/recordingmessagebox.h"
#include "ui/board/boardchanges.h"
#include "ui/board/boardlayout.h"
#include "ui/board/boardoutage.h"
#include "ui/board/boardviews.h"
#include "ui/board/tfrmtablo.h"
#include "ui/common/datasetgrid.h"
#include "ui/common/datasettablemodel.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <libpq-fe.h>

Q_DECLARE_METATYPE(BoardParts)

namespace {

// What a dataset holds, row by row, every field as text but the time the statistics were
// last rebuilt, which no board shows and whose change alone moves no counter.
QStringList rowsOf(const DbQuery &query) {
    QStringList rows;
    if (!query.isActive())
        return {QStringLiteral("(closed)")};
    for (int row = 0; row < query.recordCount(); ++row) {
        QStringList cells;
        for (int field = 0; field < query.fieldCount(); ++field) {
            if (field != query.fieldIndex(QStringLiteral("DZ_TIME")))
                cells << query.valueAt(row, field).toText();
        }
        rows << cells.join(u'|');
    }
    return rows;
}

// What a model shows, by key; the deals' order is the feed's own test's concern.
QStringList rowsOf(const DatasetTableModel &model) {
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells{QString::number(model.keyAt(row))};
        for (int column = 0; column < model.columnCount(); ++column)
            cells << model.index(row, column).data().toString();
        rows << cells.join(u'|');
    }
    rows.sort();
    return rows;
}

// The board's spacing of refreshes, shortened: a test waits out several of them per change.
constexpr int NearSpacing = 30;
constexpr int FarSpacing = 80;

BoardParts parts(std::initializer_list<bool BoardParts::*> members) {
    BoardParts p;
    for (bool BoardParts::*member : members)
        p.*member = true;
    return p;
}

} // namespace

class TestBoardChanges : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aChangeRereadsOnlyTheViewsItTouches_data();
    void aChangeRereadsOnlyTheViewsItTouches();
    void aBurstOfNoticesMakesOneRefresh();
    void aNoticeForTheScreenComesBeforeOthers();
    void aDistantBoardIsNotHeldBack();
    void pushedRefreshesMatchTheFullRead();

private:
    TFrmTablo *board() const { return m_fixture->board(); }
    BoardViews *views() const { return board()->views(); }
    // Shows the board, refreshed from now on by the exchange's notices only.
    void showPushedBoard();
    // Runs the change and waits for the refresh that its notice starts.
    void changeAndAwaitRefresh(const QString &sql);
    void awaitQuiet();
    void compareWithFullRead();
    int instrument(int index);
    QString dealSql(int instrument, int seller, int buyer);
    QString orderSql(int bank, int instrument, int buySale, int swap);

    RecordingMessageBox *m_box = nullptr;
    std::unique_ptr<BoardFixture> m_fixture;
    std::unique_ptr<QSignalSpy> m_refreshes;
};

void TestBoardChanges::initTestCase() {
    auto box = std::make_unique<RecordingMessageBox>();
    m_box = box.get();
    MessageBox::setInstance(std::move(box));
    qRegisterMetaType<BoardParts>();
}

void TestBoardChanges::init() {
    if (!TestExchange::available())
        QSKIP("no exchange cluster");
    m_box->clear();
    m_fixture = std::make_unique<BoardFixture>();
}

void TestBoardChanges::cleanup() {
    m_refreshes.reset();
    m_fixture.reset();
}

void TestBoardChanges::showPushedBoard() {
    m_fixture->showBoard();
    board()->tmr1->stop();
    board()->changes()->setSpacing(NearSpacing, FarSpacing, 1, 0);
    m_refreshes = std::make_unique<QSignalSpy>(board()->changes(), &BoardChanges::refreshDue);
    QVERIFY(DM->Changes.isListening());
}

// The notice comes with the change, as the statistics' rebuild that ends an order's save sends
// one; a change nobody tells of waits for the tick.
void TestBoardChanges::changeAndAwaitRefresh(const QString &sql) {
    const qsizetype before = m_refreshes->count();
    m_fixture->exec(sql + QStringLiteral("; NOTIFY exchange_changes, 'R'"));
    QTRY_VERIFY(m_refreshes->count() > before);
    awaitQuiet();
}

// Lets the notices still under way start their refreshes.
void TestBoardChanges::awaitQuiet() {
    qsizetype seen = -1;
    while (seen != m_refreshes->count()) {
        seen = m_refreshes->count();
        QTest::qWait(3 * FarSpacing);
    }
}

int TestBoardChanges::instrument(int index) {
    return m_fixture
        ->scalar(QStringLiteral("SELECT in_id FROM d_inst WHERE in_del = 1 AND in_zapret = 0 ORDER BY in_id "
                                "OFFSET %1 LIMIT 1")
                     .arg(index))
        .toInt();
}

QString TestBoardChanges::dealSql(int instrument, int seller, int buyer) {
    return QStringLiteral("INSERT INTO d_deals (de_pp, de_dat, de_time, de_cvi, de_sbank, de_bbank, "
                          "de_sale, de_buy, de_kol, de_sum, de_kol2, de_costbeg, de_costend, de_swap, "
                          "de_dat1, de_dat2, de_skomis, de_bkomis, de_torgnum, de_mark, de_type) "
                          "VALUES (77, current_date, localtimestamp(0), %1, %2, %3, 0, 0, 1000000, "
                          "12650000000, 12660000000, 12650 + random() * 10, 12660, 10, current_date, "
                          "current_date + 30, 11, 22, 1, 1, 1)")
        .arg(instrument)
        .arg(seller)
        .arg(buyer);
}

QString TestBoardChanges::orderSql(int bank, int instrument, int buySale, int swap) {
    return QStringLiteral(
               "INSERT INTO d_buysale (bu_ccl, bu_cus, bu_ccl2, bu_cvi, bu_date, bu_time, bu_buysale, "
               "bu_type, bu_mark, bu_costtype, bu_sp, bu_cost, bu_swap, bu_part, bu_kol, bu_osto, "
               "bu_basekurs) SELECT %1, (SELECT min(us_cod) FROM d_users WHERE us_ccl = %1), 0, %2, "
               "current_date, localtimestamp, %3, 1, 1, 1, 1, 12650 + %4, %4, 1, 1000, 1000, 12650")
        .arg(bank)
        .arg(instrument)
        .arg(buySale)
        .arg(swap);
}

void TestBoardChanges::aChangeRereadsOnlyTheViewsItTouches_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<BoardParts>("reread");
    // %1 the instrument on screen, %2 another, %3 the board's participant, %4 another bank.
    const QString order = QStringLiteral(
        "INSERT INTO d_buysale (bu_ccl, bu_cus, bu_ccl2, bu_cvi, bu_date, bu_time, bu_buysale, bu_type, "
        "bu_mark, bu_costtype, bu_sp, bu_cost, bu_swap, bu_part, bu_kol, bu_osto, bu_basekurs) "
        "SELECT %4, (SELECT min(us_cod) FROM d_users WHERE us_ccl = %4), 0, %9, current_date, "
        "localtimestamp, 1, 1, 1, 1, 1, 12700, 50, 1, 1000, 1000, 12650");
    const QString deal = dealSql(0, BoardFixture::Other, 11)
                             .replace(QStringLiteral("VALUES (77, current_date, "
                                                     "localtimestamp(0), 0"),
                                      QStringLiteral("VALUES (77, current_date, "
                                                     "localtimestamp(0), %9"));
    // An open order more: the instrument list's count changes too.
    QTest::newRow("an order on screen") << QString(order).replace(QStringLiteral("%9"), QStringLiteral("%1"))
                                        << parts({&BoardParts::zSale, &BoardParts::instruments});
    QTest::newRow("an order elsewhere") << QString(order).replace(QStringLiteral("%9"), QStringLiteral("%2"))
                                        << parts({&BoardParts::instruments});
    QTest::newRow("a deal on screen") << QString(deal).replace(QStringLiteral("%9"), QStringLiteral("%1"))
                                      << parts({&BoardParts::deals, &BoardParts::statistics});
    QTest::newRow("a deal elsewhere")
        << QString(deal).replace(QStringLiteral("%9"), QStringLiteral("%2")) << BoardParts{};
    QTest::newRow("statistics on screen")
        << QStringLiteral("UPDATE d_dzrg SET dz_klst = dz_klst + 1 WHERE dz_cvi = %1")
        << parts({&BoardParts::statistics});
    QTest::newRow("statistics rebuilt unchanged")
        << QStringLiteral("UPDATE d_dzrg SET dz_time = localtimestamp WHERE dz_cvi = %1; "
                          "UPDATE d_dzrg SET dz_klst = dz_klst + 1 WHERE dz_cvi = %2")
        << BoardParts{};
    QTest::newRow("own accounts") << QStringLiteral(
                                         "UPDATE d_accmn SET ac_tek = ac_tek + 1 WHERE ac_ucl = %3")
                                  << parts({&BoardParts::accounts});
    QTest::newRow("another bank's accounts")
        << QStringLiteral("UPDATE d_accmn SET ac_tek = ac_tek + 1 WHERE ac_ucl = %4") << BoardParts{};
    QTest::newRow("a rate of the day")
        << QStringLiteral("UPDATE d_daykurs SET dk_kurs = dk_kurs + 1 WHERE dk_vip = 2")
        << parts({&BoardParts::everything});
}

void TestBoardChanges::aChangeRereadsOnlyTheViewsItTouches() {
    QFETCH(QString, change);
    QFETCH(BoardParts, reread);
    showPushedBoard();
    const int here = views()->currentInstrument();
    const int elsewhere = instrument(1);
    QVERIFY(here != elsewhere);
    changeAndAwaitRefresh(change.replace(QStringLiteral("%1"), QString::number(here))
                              .replace(QStringLiteral("%2"), QString::number(elsewhere))
                              .replace(QStringLiteral("%3"), QString::number(BoardFixture::Participant))
                              .replace(QStringLiteral("%4"), QString::number(BoardFixture::Other)));
    BoardParts last = board()->changes()->lastParts();
    // A book that changed is brought up to date by the orders changed since it was read.
    QCOMPARE(last.booksSince >= 0, reread.books());
    last.booksSince = -1;
    // ... and the list by the counts the counters keep.
    QCOMPARE(!last.openOrders.isEmpty(), reread.instruments);
    last.openOrders.clear();
    // ... and the deals by the count of them, which spares the read of their mark.
    QCOMPARE(last.dealCount >= 0, reread.deals);
    last.dealCount = -1;
    QCOMPARE(last, reread);
    compareWithFullRead();
}

// Ten commits in a row, as an order's save, its matching and its statistics come a few
// milliseconds apart: the board reads once for them, or twice when one comes after that read.
void TestBoardChanges::aBurstOfNoticesMakesOneRefresh() {
    showPushedBoard();
    const int here = views()->currentInstrument();
    QSignalSpy read(views(), &BoardViews::instrumentViewsRead);
    for (int i = 0; i < 10; ++i)
        m_fixture->exec(orderSql(BoardFixture::Other, here, 1, 60 + i) +
                        QStringLiteral("; NOTIFY exchange_changes, 'R'"));
    QTRY_VERIFY(m_refreshes->count() > 0);
    awaitQuiet();
    QVERIFY2(m_refreshes->count() <= 2, qPrintable(QString::number(m_refreshes->count())));
    QVERIFY(read.count() <= 2);
    compareWithFullRead();
}

// A notice naming only other instruments waits for the far spacing; one naming the instrument on
// screen brings the refresh forward to the near one.
void TestBoardChanges::aNoticeForTheScreenComesBeforeOthers() {
    showPushedBoard();
    board()->changes()->setSpacing(0, 60 * 1000, 0, 0);
    const QString here = QString::number(views()->currentInstrument());
    const QString elsewhere = QString::number(instrument(1));
    for (const QString &payload : {QStringLiteral("R"), QStringLiteral("R") + elsewhere})
        m_fixture->exec(QStringLiteral("NOTIFY exchange_changes, '%1'").arg(payload));
    QTest::qWait(300);
    QCOMPARE(m_refreshes->count(), 0);
    m_fixture->exec(QStringLiteral("NOTIFY exchange_changes, 'R%1,%2'").arg(elsewhere, here));
    QTRY_COMPARE(m_refreshes->count(), 1);
    QTest::qWait(100);
    QCOMPARE(m_refreshes->count(), 1);
}

// A workstation far from the exchange pays 40 ms for every round trip however idle the server
// is, five or six of them a refresh. That is no reason to space its reads: the board goes on
// reading on notices as one close by would, not once every tick.
void TestBoardChanges::aDistantBoardIsNotHeldBack() {
    const DelayedLink link(m_fixture->terminal().host().toStdString(),
                           m_fixture->terminal().port().toStdString(), std::chrono::milliseconds(20));
    showPushedBoard();
    board()->changes()->setSpacing(NearSpacing, FarSpacing, BoardChanges::PushBackoff, 0);
    // The connection is cut and comes back the long way, bound to the dealer again.
    const QString port = u':' + m_fixture->terminal().port() + u':';
    DM->Conn.setConnectString(
        DM->Conn.connectString().replace(port, u':' + QString::number(link.port()) + u':'));
    m_fixture->terminal().loseTerminalSession();
    board()->tmr1->setInterval(20);
    board()->tmr1->start();
    QTRY_VERIFY(link.connections() > 0 && !board()->outage()->isLost() && DM->IsBound());
    board()->tmr1->stop();
    QTest::qWait(200);

    changeAndAwaitRefresh(orderSql(BoardFixture::Other, views()->currentInstrument(), 1, 40));
    const QString here = QStringLiteral("R%1").arg(views()->currentInstrument());
    QVERIFY2(board()->changes()->spacingFor(here) < BoardChanges::PushSpacingLimit,
             qPrintable(QString::number(board()->changes()->spacingFor(here))));
}

// Random changes of every kind, the connection dropped and made anew between them, the
// instrument on screen changed: after the refreshes the notices start, the board shows what a
// full read shows.
void TestBoardChanges::pushedRefreshesMatchTheFullRead() {
    showPushedBoard();
    auto *random = QRandomGenerator::global();
    const int instruments =
        m_fixture->scalar(QStringLiteral("SELECT count(*) FROM d_inst WHERE in_del = 1 AND in_zapret = 0"))
            .toInt();
    const int banks[] = {BoardFixture::Participant, BoardFixture::Other, 11};
    for (int step = 0; step < 40; ++step) {
        const int inst = instrument(int(random->bounded(instruments)));
        const int bank = banks[random->bounded(3)];
        const int other = banks[(random->bounded(2) + 1 + (bank == BoardFixture::Participant ? 0 : 1)) % 3];
        switch (random->bounded(9)) {
        case 0:
        case 1:
            changeAndAwaitRefresh(orderSql(bank, inst, int(random->bounded(2)), 1 + random->bounded(90)));
            break;
        case 2:
            // Filled in part, withdrawn or moved to other points: the order leaves its book or
            // takes another place in it.
            changeAndAwaitRefresh(QStringLiteral("UPDATE d_buysale SET bu_sp = %1, bu_osto = bu_osto / 2, "
                                                 "bu_swap = bu_swap + %2 WHERE bu_id = (SELECT bu_id FROM "
                                                 "d_buysale WHERE bu_sp IN (1, 3) ORDER BY random() LIMIT 1)")
                                      .arg(random->bounded(2) ? 3 : 4)
                                      .arg(int(random->bounded(11)) - 5));
            break;
        case 3:
            changeAndAwaitRefresh(dealSql(inst, bank, other == bank ? 11 : other));
            break;
        case 4:
            changeAndAwaitRefresh(
                QStringLiteral("UPDATE d_accmn SET ac_fctvir = ac_fctvir - 1 WHERE ac_ucl = %1").arg(bank));
            break;
        case 5:
            changeAndAwaitRefresh(
                QStringLiteral(
                    "UPDATE d_dzrg SET dz_smax = dz_smax + 1, dz_klst = dz_klst + 2 WHERE dz_cvi = %1")
                    .arg(inst));
            break;
        case 6: {
            // Dropped: changes made while the board is away come with the full read that follows.
            m_fixture->terminal().loseTerminalSession();
            QTRY_VERIFY(board()->outage()->isLost());
            m_fixture->addOrder(bank, inst, 1, 95);
            board()->tmr1->start(20);
            QTRY_VERIFY(!board()->outage()->isLost());
            board()->tmr1->stop();
            QVERIFY(DM->Changes.isListening());
            break;
        }
        case 7:
            QVERIFY(DM->Reconnect());
            changeAndAwaitRefresh(
                QStringLiteral("UPDATE d_accmn SET ac_tek = ac_tek + 1 WHERE ac_ucl = %1").arg(bank));
            QVERIFY(board()->changes()->lastParts().everything);
            break;
        default:
            board()->panels()->cxGridInst->setCurrentRow(int(random->bounded(instruments)));
            changeAndAwaitRefresh(orderSql(bank, inst, 0, 1 + random->bounded(90)));
            break;
        }
        awaitQuiet();
        compareWithFullRead();
        if (QTest::currentTestFailed())
            return;
    }
}

void TestBoardChanges::compareWithFullRead() {
    BoardViews full(BoardSession::terminal());
    full.RefreshData();
    full.qInst.locate(QStringLiteral("IN_ID"), DbValue::fromInt(views()->currentInstrument()));
    QCOMPARE(full.currentInstrument(), views()->currentInstrument());
    QCOMPARE(rowsOf(views()->qInst), rowsOf(full.qInst));
    QCOMPARE(rowsOf(views()->qDzrg), rowsOf(full.qDzrg));
    QCOMPARE(rowsOf(views()->qZSale), rowsOf(full.qZSale));
    QCOMPARE(rowsOf(views()->qZBuy), rowsOf(full.qZBuy));
    QCOMPARE(rowsOf(views()->qZBuySaleNoSys), rowsOf(full.qZBuySaleNoSys));
    QCOMPARE(rowsOf(views()->qAcc), rowsOf(full.qAcc));
    QCOMPARE(rowsOf(*views()->dealsModel()), rowsOf(*full.dealsModel()));
}

QTEST_MAIN(TestBoardChanges)
#include "tst_boardchanges.moc"
