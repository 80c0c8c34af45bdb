// Board refresh benchmark: the trading board itself, with its models and grids on the
// offscreen platform, over a trading day of 10 000 open orders and 100 000 deals (25 000 of the
// instrument the board stands on).
//
//   bench/run.sh board_refresh [open first quiet chart books deals]
//
// prints, as medians (and the worst run) of the time spent on the GUI thread, events included:
//  - the first full RefreshData of a board, against the bare libpq re-read of its statements;
//  - a timer RefreshData when nothing changed;
//  - the same with the swap-points chart open beside the board, which reads and draws after
//    each refresh, and the chart's own read and drawing;
//  - the model updates for 1 000 changed rows: amounts changed, orders re-priced (moved),
//    orders withdrawn and back, deals added and removed;
//  - the peak resident memory of the process with the board open.
// Against a running cluster, set EXCHANGE_HOST, EXCHANGE_PORT, EXCHANGE_SOCKET, EXCHANGE_ADMIN
// and EXCHANGE_DB as for the tests and run build/bench/board_refresh directly.

#include "barereread.h"
#include "benchfigures.h"
#include "boardload.h"
#include "core/globalvars.h"
#include "db/tdm.h"
#include "platform/messagebox.h"
#include "terminalfixture.h"
#include "ui/board/board_statements.h"
#include "ui/board/boardviews.h"
#include "ui/board/tfrmtablo.h"
#include "ui/chart/chart_statements.h"
#include "ui/chart/tfrmchart.h"
#include "ui/common/darkscheme.h"
#include "ui/common/datasettablemodel.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace {

using BenchFigures::Clock;
using BenchFigures::msSince;

constexpr int Runs = 21;
constexpr int WarmUp = 3;
constexpr int ChangedRows = 1000;

// A box would wait for a click that never comes; the benchmark says what went wrong instead.
class PrintingMessageBox : public MessageBox {
public:
    void show(QWidget *, const QString &caption, const QString &text) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }
    bool confirm(QWidget *parent, const QString &caption, const QString &text) override {
        show(parent, caption, text);
        return false;
    }
};

void report(const char *what, const std::vector<double> &times, const char *target = "") {
    std::printf("%-44s %9.2f %9.2f   %s\n", what, BenchFigures::median(times), BenchFigures::worst(times),
                target);
}

// Time of one step with the events it caused (layout, repaint) handled, as the dealer waits it.
double timed(const std::function<void()> &step) {
    QCoreApplication::processEvents();
    const auto start = Clock::now();
    step();
    QCoreApplication::processEvents();
    return msSince(start);
}

// CPU time of this thread: what the board costs apart from waiting for the server.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

std::unique_ptr<TFrmTablo> newBoard() {
    auto board = std::make_unique<TFrmTablo>();
    board->resize(1562, 911);
    return board;
}

class BoardBench {
public:
    explicit BoardBench(TerminalFixture &fixture)
        : m_fixture(fixture)
        , m_instrument(BoardLoad::firstInstrument(fixture.exchange())) {}

    void firstRefresh() {
        BareReread bare(m_fixture.exchange(), "dealer1", "pass1", m_instrument, AppUser.us_ccl);
        std::vector<double> board, libpq;
        for (int i = 0; i < WarmUp + Runs; ++i) {
            std::unique_ptr<TFrmTablo> fresh = newBoard();
            const double ms = timed([&] { fresh->RefreshData(); });
            double sum = 0;
            for (double t : bare.run())
                sum += t;
            if (i >= WarmUp) {
                board.push_back(ms);
                libpq.push_back(sum);
            }
        }
        report("first full RefreshData", board);
        report("bare libpq re-read of the same statements", libpq);
        std::printf("%-44s %9.2f             target <= 1.30\n", "ratio of the medians",
                    BenchFigures::median(board) / BenchFigures::median(libpq));
    }

    void open() {
        m_board = newBoard();
        m_board->show();
        QCoreApplication::processEvents();
        // The benchmark drives the refreshes itself.
        m_board->tmr1->stop();
        std::printf("%-44s %9ld KiB           target <= 150 MB\n", "peak RSS with the board open",
                    BenchFigures::peakRssKb());
    }

    // A refresh that finds nothing new still reads every view but the deals; the bare read of
    // those statements is the floor it stands on.
    void quietRefresh() {
        BareReread bare(m_fixture.exchange(), "dealer1", "pass1", m_instrument, AppUser.us_ccl);
        std::vector<double> times, cpu, libpq;
        for (int i = 0; i < WarmUp + Runs; ++i) {
            const double cpuStart = threadCpuMs();
            const double ms = timed([&] { m_board->RefreshData(); });
            const double cpuMs = threadCpuMs() - cpuStart;
            const std::vector<double> views = bare.run();
            double sum = 0;
            for (size_t v = 0; v < views.size(); ++v)
                sum += boardViews()[v].sql == BoardSql::qDealsSql ? 0 : views[v];
            if (i >= WarmUp) {
                times.push_back(ms);
                cpu.push_back(cpuMs);
                libpq.push_back(sum);
            }
        }
        report("full RefreshData, nothing changed", times, "target <= 25 ms");
        report("  of which the GUI thread's own CPU time", cpu);
        report("bare libpq of its statements but the deals", libpq);

        // What a notice's refresh costs when its counters say nothing moved: one statement.
        std::vector<double> changed;
        for (int i = 0; i < WarmUp + Runs; ++i) {
            const double ms = timed([&] { m_board->RefreshChanged(); });
            if (i >= WarmUp)
                changed.push_back(ms);
        }
        report("refresh on a notice, nothing changed", changed, "target <= 5 ms");
    }

    // The quiet refresh again with the chart open: the board's read and paint, then the
    // chart's read and drawing that follow it on the GUI thread, all in the time taken.
    void chartRefresh() {
        m_board->ShowChart();
        QCoreApplication::processEvents();
        std::printf("%-44s %9d\n", "chart: deals drawn", int(m_board->chart()->series().deals().size()));
        std::vector<double> times, chart;
        for (int i = 0; i < WarmUp + Runs; ++i) {
            const double ms = timed([&] { m_board->RefreshData(); });
            const double own = timed([&] { m_board->chart()->RefreshData(); });
            if (i >= WarmUp) {
                times.push_back(ms);
                chart.push_back(own);
            }
        }
        report("timer RefreshData, chart open", times, "target <= 25 ms + the chart's");
        report("  the chart's own read and drawing", chart);

        // A new deal makes the chart read and draw the whole day's deals again.
        std::vector<double> withDeal;
        for (int i = 0; i < WarmUp + Runs; ++i) {
            m_fixture.exec(
                QStringLiteral("INSERT INTO d_deals SELECT nextval('s_deals'), de_pp, de_dat, "
                               "de_time, de_cvi, de_sbank, de_bbank, de_sale, de_buy, de_kol, de_sum, "
                               "de_kol2, de_costbeg, de_costend, de_swap, de_dat1, de_dat2, de_skomis, "
                               "de_bkomis, de_torgnum, de_scus, de_bcus, de_mark, de_type FROM d_deals "
                               "WHERE de_id = (SELECT max(de_id) FROM d_deals WHERE de_cvi = %1)")
                    .arg(m_instrument));
            const double ms = timed([&] { m_board->RefreshData(); });
            if (i >= WarmUp)
                withDeal.push_back(ms);
        }
        report("timer RefreshData, a new deal, chart open", withDeal);

        // Of which reading the day's deals and turning them into points.
        std::vector<double> read;
        for (int i = 0; i < WarmUp + Runs; ++i) {
            DbQuery rows;
            rows.setSession(&DM->Conn);
            rows.setSql(ChartSql::qDayDealsSql);
            rows.paramByName(QStringLiteral("CVI")).setAsInteger(m_instrument);
            ChartSeries series;
            const double ms = timed([&] {
                rows.open();
                series.takeDeals(rows);
            });
            if (i >= WarmUp)
                read.push_back(ms);
        }
        report("  of which the day's deals read into points", read);
        m_board->chart()->hide();
        QCoreApplication::processEvents();
    }

    // Two snapshots of the sell/buy book, before and after a change of 1 000 orders made by
    // the statement; the board's model goes from one to the other and back.
    void bookUpdate(const char *what, const QString &change, const QString &undo) {
        DbQuery before, after;
        openBook(before);
        m_fixture.exec(change.arg(m_instrument).arg(ChangedRows));
        openBook(after);
        m_fixture.exec(undo.arg(m_instrument));
        DatasetTableModel *model = m_board->views()->zSaleModel();
        alternate(what, [&](bool there) { model->sync(there ? after : before); });
    }

    // The deals grid takes 1 000 new deals, later than all it holds, as a timer refresh does,
    // and loses them again.
    void dealsUpdate() {
        DbQuery held, added;
        held.setSession(&DM->Conn);
        held.setSql(BoardSql::qDealsSql);
        held.paramByName(QStringLiteral("CVI")).setAsInteger(m_instrument);
        held.open();
        const QString lastId = m_fixture.scalar(
            QStringLiteral("SELECT max(de_id) FROM d_deals WHERE de_cvi = %1").arg(m_instrument));
        m_fixture.exec(
            QStringLiteral("INSERT INTO d_deals (de_pp, de_dat, de_time, de_cvi, de_sbank, de_bbank, "
                           "de_sale, de_buy, de_kol, de_sum, de_kol2, de_costbeg, de_costend, "
                           "de_swap, de_dat1, de_dat2, de_skomis, de_bkomis, de_torgnum, de_mark, "
                           "de_type) "
                           "SELECT de_pp, de_dat, (SELECT max(de_time) FROM d_deals) + make_interval(secs => "
                           "g), de_cvi, "
                           "de_sbank, de_bbank, de_sale, de_buy, de_kol, de_sum, de_kol2, "
                           "de_costbeg, de_costend, de_swap, de_dat1, de_dat2, de_skomis, "
                           "de_bkomis, de_torgnum, de_mark, de_type FROM d_deals "
                           "CROSS JOIN generate_series(1, %2) g WHERE de_id = %1")
                .arg(lastId)
                .arg(ChangedRows));
        added.setSession(&DM->Conn);
        added.setSql(BoardSql::qDealsSinceSql);
        added.paramByName(QStringLiteral("CVI")).setAsInteger(m_instrument);
        added.paramByName(QStringLiteral("LASTID")).setAsInteger(lastId.toLongLong());
        added.open();
        m_fixture.exec(QStringLiteral("DELETE FROM d_deals WHERE de_id > %1").arg(lastId));

        DatasetTableModel *model = m_board->views()->dealsModel();
        std::vector<double> in, out;
        for (int i = 0; i < WarmUp + Runs; ++i) {
            const double ms = timed([&] { model->append(added); });
            const double back = timed([&] { model->sync(held); });
            if (i >= WarmUp) {
                in.push_back(ms);
                out.push_back(back);
            }
        }
        report("deals: 1 000 new deals taken in", in, "target <= 16 ms");
        report("deals: 1 000 deals gone (full read)", out, "target <= 16 ms");
    }

private:
    void openBook(DbQuery &book) {
        book.setSession(&DM->Conn);
        book.setSql(BoardSql::qZSaleSql);
        book.paramByName(QStringLiteral("CVI")).setAsInteger(m_instrument);
        book.paramByName(QStringLiteral("P_DILER")).setAsInteger(AppUser.us_ccl);
        book.open();
        DM->DispFormat(book, QStringLiteral("#,##0.00"),
                       {QStringLiteral("bu_osto"), QStringLiteral("bu_swap")});
    }

    void alternate(const char *what, const std::function<void(bool)> &step) {
        std::vector<double> times;
        for (int i = 0; i < WarmUp + Runs; ++i) {
            const double there = timed([&] { step(true); });
            const double back = timed([&] { step(false); });
            if (i >= WarmUp) {
                times.push_back(there);
                times.push_back(back);
            }
        }
        report(what, times, "target <= 16 ms");
    }

    TerminalFixture &m_fixture;
    int m_instrument;
    std::unique_ptr<TFrmTablo> m_board;
};

// The orders of the instrument's sell/buy book that a change touches: the first 1 000 by id.
QString touched() {
    return QStringLiteral("bu_id IN (SELECT bu_id FROM d_buysale WHERE bu_cvi = %1 AND bu_buysale = 1 "
                          "AND bu_type = 1 AND bu_sp IN (1, 3, 5) ORDER BY bu_id LIMIT %2)");
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DarkScheme::apply(app);
    if (!TestExchange::available()) {
        std::fprintf(stderr, "no exchange cluster configured (EXCHANGE_PORT, EXCHANGE_SOCKET)\n");
        return 2;
    }
    MessageBox::setInstance(std::make_unique<PrintingMessageBox>());
    try {
        TerminalFixture fixture;
        const auto loadStart = Clock::now();
        BoardLoad::fill(fixture.exchange());
        std::printf("load: %d orders, %d deals in %.1f s\n", BoardLoad::Orders, BoardLoad::Deals,
                    msSince(loadStart) / 1000);
        fixture.prepareLogin();
        if (!fixture.logIn(QStringLiteral("dealer1"), QStringLiteral("pass1")))
            throw std::runtime_error("dealer1 could not log in");

        // Named sections run alone (open first quiet chart books deals); none named, all run.
        QStringList sections = app.arguments().mid(1);
        if (sections.isEmpty())
            sections = {"open", "first", "quiet", "chart", "books", "deals"};
        BoardBench bench(fixture);
        std::printf("%-44s %9s %9s\n", "", "median ms", "worst ms");
        bench.open();
        if (sections.contains("first"))
            bench.firstRefresh();
        if (sections.contains("quiet"))
            bench.quietRefresh();
        if (sections.contains("chart"))
            bench.chartRefresh();
        if (sections.contains("books")) {
            // Back to the load's values (bu_pp is the load's running number).
            const QString undo =
                QStringLiteral("UPDATE d_buysale SET bu_osto = bu_kol, bu_swap = bu_pp % 90, "
                               "bu_sp = CASE WHEN bu_pp % 13 = 0 THEN 5 WHEN bu_pp % 7 = 0 "
                               "THEN 3 ELSE 1 END WHERE bu_cvi = %1 AND bu_buysale = 1");
            bench.bookUpdate("book: 1 000 amounts changed",
                             QStringLiteral("UPDATE d_buysale SET bu_osto = bu_osto - 1 WHERE ") + touched(),
                             undo);
            bench.bookUpdate("book: 1 000 orders re-priced (moved)",
                             QStringLiteral("UPDATE d_buysale SET bu_swap = 89 - bu_swap WHERE ") + touched(),
                             undo);
            bench.bookUpdate("book: 1 000 orders withdrawn and back",
                             QStringLiteral("UPDATE d_buysale SET bu_sp = 4 WHERE ") + touched(), undo);
        }
        if (sections.contains("deals"))
            bench.dealsUpdate();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "board_refresh: %s\n", e.what());
        return 1;
    }
    return 0;
}
