#include "boardfixture.h"
#include "exchangetrader.h"
#include "platform/recordingmessagebox.h"
#include "ui/board/boardactions.h"
#include "ui/board/boardlayout.h"
#include "ui/board/boardviews.h"
#include "ui/board/tfrmtablo.h"
#include "ui/chart/tfrmchart.h"
#include "ui/common/darkscheme.h"
#include "ui/common/datasetgrid.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QMenu>
#include <QScatterSeries>
#include <QTest>

namespace {

// The day's deals of the fixture, in the order they are made: points and amount.
struct Deal {
    int points;
    int amount;
};
const Deal Deals[] = {{15, 10000}, {20, 40000}, {12, 2500}};

QList<qreal> ys(const QList<QPointF> &points) {
    QList<qreal> values;
    for (const QPointF &p : points)
        values << p.y();
    return values;
}

} // namespace

// The chart against a fixture market on the first instrument: its books and archive emptied,
// three deals made through the exchange's routines by two other banks, orders left resting in
// both system books, and archived deals on days around the thirty-day edge.
class TestChart : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dealsArePointsSizedByAmount();
    void bookLinesFollowTheBestPoints();
    void closesAreEachDaysLastDealOfThirtyDays();
    void readsOnlyWhileShownAndFollowsTheBoard();
    void closeOfTheDayMovesItsDealsToTheCloses();
    void menuOpensTheChartAndBoardIsUnchangedWithout();
    void failedReadKeepsThePictureAndSaysSo();

private:
    TFrmTablo *board() const { return m_fixture->board(); }
    TFrmChart *openChart();
    void settle() { QCoreApplication::processEvents(); }
    void makeDeals();
    void archive(int daysAgo, const char *time, int points, int instrument);

    int m_instrument = 0;
    std::unique_ptr<BoardFixture> m_fixture;
    std::unique_ptr<ExchangeTrader> m_seller;
    std::unique_ptr<ExchangeTrader> m_buyer;
};

void TestChart::initTestCase() {
    DarkScheme::apply(*qApp);
    MessageBox::setInstance(std::make_unique<RecordingMessageBox>());
}

void TestChart::init() {
    if (!TestExchange::available())
        QSKIP("no exchange cluster");
    m_fixture = std::make_unique<BoardFixture>();
    m_instrument = m_fixture->firstInstrument();
    m_fixture->exec(QStringLiteral("UPDATE d_buysale SET bu_sp = 4 WHERE bu_sp IN (1, 3, 5)"));
    m_fixture->exec(QStringLiteral("DELETE FROM d_deals WHERE de_cvi = %1").arg(m_instrument));
    m_fixture->exec(QStringLiteral("DELETE FROM d_adeals WHERE de_cvi = %1").arg(m_instrument));
    TestExchange &exchange = m_fixture->terminal().exchange();
    m_seller = std::make_unique<ExchangeTrader>(exchange, "dealer3", "pass3", 9);
    m_buyer = std::make_unique<ExchangeTrader>(exchange, "dealer4", "pass4", 11);
    makeDeals();
    // Resting: the best sell/buy pays 8, the best buy/sell earns 30; the non-system order's
    // points are no book's best.
    m_seller->order(m_instrument, 1, 8, 1000);
    m_seller->order(m_instrument, 1, 5, 1000);
    m_buyer->order(m_instrument, 0, 30, 1000);
    m_buyer->order(m_instrument, 0, 35, 1000);
    m_seller->order(m_instrument, 1, 50, 1000, 11);
    QCOMPARE(m_seller->match(), 0);
    m_fixture->showBoard();
}

void TestChart::cleanup() {
    m_seller.reset();
    m_buyer.reset();
    m_fixture.reset();
}

// Each pair crosses at the points of the earlier order: the sell/buy order comes first but in
// the last pair.
void TestChart::makeDeals() {
    for (const Deal &deal : Deals) {
        if (deal.points == 12) {
            m_buyer->order(m_instrument, 0, deal.points, deal.amount);
            m_seller->order(m_instrument, 1, deal.points + 3, deal.amount);
        } else {
            m_seller->order(m_instrument, 1, deal.points, deal.amount);
            m_buyer->order(m_instrument, 0, deal.points - 2, deal.amount);
        }
        QCOMPARE(m_seller->match(), 1);
    }
}

void TestChart::archive(int daysAgo, const char *time, int points, int instrument) {
    m_fixture->exec(
        QStringLiteral(
            "INSERT INTO d_adeals (de_id, de_pp, de_dat, de_time, de_cvi, de_sbank, de_bbank, "
            "de_sale, de_buy, de_kol, de_sum, de_kol2, de_costbeg, de_costend, de_swap, de_dat1, "
            "de_dat2, de_skomis, de_bkomis, de_torgnum, de_mark, de_type) "
            "VALUES (nextval('s_deals'), 1, current_date - %1, (current_date - %1) + time '%2', %3, "
            "9, 11, 0, 0, 1000, 12650000, 12660000, 12650, 12650 + %4, %4, current_date - %1, "
            "current_date - %1 + 30, 0, 0, 1, 1, 1)")
            .arg(daysAgo)
            .arg(QLatin1String(time))
            .arg(instrument)
            .arg(points));
}

TFrmChart *TestChart::openChart() {
    board()->actions()->mniChart->trigger();
    settle();
    return board()->chart();
}

void TestChart::dealsArePointsSizedByAmount() {
    TFrmChart *chart = openChart();
    QVERIFY(chart && chart->isVisible());
    const ChartSeries &series = chart->series();
    QCOMPARE(ys(series.deals()), (QList<qreal>{15, 20, 12}));
    // The marker's area follows the amount: the largest deal has the largest marker, a deal
    // of a quarter of its amount half its growth, of a sixteenth a quarter.
    const qreal growth = ChartSeries::MaxMarker - ChartSeries::MinMarker;
    QCOMPARE(series.dealSizes(), (QList<qreal>{ChartSeries::MinMarker + growth / 2, ChartSeries::MaxMarker,
                                               ChartSeries::MinMarker + growth / 4}));
    for (qsizetype i = 1; i < series.deals().size(); ++i)
        QVERIFY(series.deals()[i - 1].x() <= series.deals()[i].x());

    // What is drawn is what was built, each marker in the series of its size.
    for (qsizetype i = 0; i < series.deals().size(); ++i) {
        QScatterSeries *drawn = chart->dealsOf(series.dealClasses()[i]);
        QCOMPARE(drawn->markerSize(), series.dealSizes()[i]);
        QVERIFY(drawn->points().contains(series.deals()[i]));
    }
    QCOMPARE(chart->dealsOf(3)->count(), 0);
}

void TestChart::bookLinesFollowTheBestPoints() {
    TFrmChart *chart = openChart();
    QCOMPARE(ys(chart->series().saleLine()), (QList<qreal>{8, 8}));
    QCOMPARE(ys(chart->series().buyLine()), (QList<qreal>{30, 30}));
    // Drawn from the day's first deal to the reading.
    QCOMPARE(chart->series().saleLine().first().x(), chart->series().deals().first().x());
    QVERIFY(chart->series().saleLine().last().x() >= chart->series().deals().last().x());

    // A better sell/buy order and a withdrawn best buy/sell: the lines step at the next refresh.
    QTest::qWait(5);
    m_seller->order(m_instrument, 1, 11, 1000);
    m_fixture->exec(QStringLiteral("UPDATE d_buysale SET bu_sp = 4 WHERE bu_cvi = %1 AND bu_buysale = 0 "
                                   "AND bu_swap = 30 AND bu_sp = 1")
                        .arg(m_instrument));
    board()->RefreshData();
    settle();
    QCOMPARE(ys(chart->series().saleLine()), (QList<qreal>{8, 8, 11}));
    QCOMPARE(ys(chart->series().buyLine()), (QList<qreal>{30, 30, 35}));
    const QList<QPointF> sale = chart->series().saleLine();
    QCOMPARE(sale[1].x(), sale[2].x());
    QVERIFY(sale[1].x() > sale[0].x());
}

void TestChart::closesAreEachDaysLastDealOfThirtyDays() {
    const int other = m_fixture->scalar(QStringLiteral("SELECT max(in_id) FROM d_inst")).toInt();
    struct {
        int daysAgo;
        const char *time;
        int points;
        int instrument;
    } const rows[] = {
        {1, "15:00", 9, m_instrument},  {1, "10:00", 7, m_instrument},   // the later one closes
        {3, "11:00", 4, m_instrument},  {3, "11:00", 6, m_instrument},   // a tie: the later id
        {30, "12:00", 3, m_instrument}, {31, "12:00", 99, m_instrument}, // the edge and past it
        {2, "12:00", 77, other},                                         // another instrument
    };
    for (const auto &row : rows)
        archive(row.daysAgo, row.time, row.points, row.instrument);
    TFrmChart *chart = openChart();
    const QList<QPointF> closes = chart->series().closes();
    QCOMPARE(ys(closes), (QList<qreal>{3, 6, 9}));
    const QDate today =
        QDate::fromString(m_fixture->scalar(QStringLiteral("SELECT current_date::text")), Qt::ISODate);
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(qint64(closes.first().x())).date(), today.addDays(-30));
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(qint64(closes.last().x())).date(), today.addDays(-1));
}

void TestChart::readsOnlyWhileShownAndFollowsTheBoard() {
    TFrmChart *chart = openChart();
    QCOMPARE(chart->series().deals().size(), 3);

    // The board's refresh brings the new deal to the chart.
    // (Between the resting orders, so that neither crosses them.)
    m_seller->order(m_instrument, 1, 25, 500);
    m_buyer->order(m_instrument, 0, 25, 500);
    QCOMPARE(m_seller->match(), 1);
    board()->RefreshData();
    settle();
    QCOMPARE(ys(chart->series().deals()).last(), 25);

    // Hidden, it reads nothing; shown again, it reads at once.
    chart->hide();
    m_seller->order(m_instrument, 1, 26, 500);
    m_buyer->order(m_instrument, 0, 26, 500);
    QCOMPARE(m_seller->match(), 1);
    board()->RefreshData();
    settle();
    QCOMPARE(chart->series().deals().size(), 4);
    chart->show();
    settle();
    QCOMPARE(chart->series().deals().size(), 5);

    // Another instrument on the board: the chart follows it, with that instrument's market.
    board()->panels()->cxGridInst->setCurrentRow(1);
    settle();
    const int second = board()->views()->currentInstrument();
    QVERIFY(second != m_instrument);
    QCOMPARE(chart->series().instrument(), second);
    QCOMPARE(chart->series().deals().size(),
             m_fixture->scalar(QStringLiteral("SELECT count(*) FROM d_deals WHERE de_cvi = %1").arg(second))
                 .toInt());
    QVERIFY(chart->windowTitle().endsWith(board()->views()->currentInstrumentName()));
}

void TestChart::closeOfTheDayMovesItsDealsToTheCloses() {
    archive(2, "12:00", 6, m_instrument);
    TFrmChart *chart = openChart();
    QCOMPARE(ys(chart->series().closes()), (QList<qreal>{6}));
    const QDate day = QDate::fromString(
        m_fixture->scalar(QStringLiteral("SELECT max(da_day)::text FROM tb_days WHERE da_pr = 1")),
        Qt::ISODate);

    m_fixture->exec(QStringLiteral("CALL derivatives.closetrade(0, '')"));
    board()->RefreshData();
    settle();
    QCOMPARE(chart->series().deals().size(), 0);
    // The day's last deal, at 12 points, closes it.
    const QList<QPointF> closes = chart->series().closes();
    QCOMPARE(ys(closes), (QList<qreal>{6, 12}));
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(qint64(closes.last().x())).date(), day);
}

void TestChart::menuOpensTheChartAndBoardIsUnchangedWithout() {
    QMenu *menu = board()->actions()->pmInst;
    QCOMPARE(menu->actions().last(), board()->actions()->mniChart);
    QCOMPARE(board()->actions()->mniChart->text(), QStringLiteral("График своп-пунктов"));
    // Until asked for, there is no chart and the board's window is alone.
    QCOMPARE(board()->chart(), nullptr);
    QCOMPARE(board()->findChildren<TFrmChart *>().size(), 0);
    TFrmChart *chart = openChart();
    QVERIFY(chart->isWindow());
    QCOMPARE(chart->series().instrument(), m_instrument);
    // Asked for again, the same window comes forward.
    QCOMPARE(openChart(), chart);
}

void TestChart::failedReadKeepsThePictureAndSaysSo() {
    TFrmChart *chart = openChart();
    QVERIFY(chart->status()->text().isEmpty());
    m_seller->order(m_instrument, 1, 25, 500);
    m_buyer->order(m_instrument, 0, 25, 500);
    QCOMPARE(m_seller->match(), 1);
    m_fixture->terminal().loseTerminalSession();
    chart->RefreshData();
    QVERIFY(chart->status()->text().startsWith(QStringLiteral("График не обновлён: ")));
    QCOMPARE(ys(chart->series().deals()), (QList<qreal>{15, 20, 12}));
    QCOMPARE(chart->dealsOf(ChartSeries::SizeClasses)->count(), 1);
}

QTEST_MAIN(TestChart)
#include "tst_chart.moc"
