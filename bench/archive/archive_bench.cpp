// Deals archive benchmark.
//
//   EXCHANGE_HOST=... EXCHANGE_PORT=... EXCHANGE_SOCKET=... EXCHANGE_ADMIN=... EXCHANGE_DB=... \
//   QT_QPA_PLATFORM=offscreen build/bench/archive/archive_bench
//
// loads a year of archived deals (1 000 000 rows of D_ADEALS, 4 000 a day over 250 days) into a
// fresh copy of the exchange database, logs in as the exchange (which sees every deal) and
// prints:
//  - the median time of one day's archive read through the archive window's dataset, and the
//    plan of that read;
//  - the median time of a 31-day range read (about 124 000 rows) through the dataset and through
//    bare libpq sending the same translated statement, and their ratio;
//  - the time to load 100 000 rows into the archive grid's model, the first time and usually;
//  - the same load into the shown window with the grid painted, and a refresh that reads the
//    same rows again into the shown grid;
//  - "Обновить" in the shown window over those rows, from the click to the painted grid;
//  - the time to export 65 536 rows to .xls and to .xlsx;
//  - the peak resident memory before and after exporting 100 000 rows.

#include "benchfigures.h"
#include "db/dialect.h"
#include "db/tdm.h"
#include "terminalfixture.h"
#include "ui/archive/archive_statements.h"
#include "ui/archive/archivegrid.h"
#include "ui/archive/datebox.h"
#include "ui/archive/tfrmbitim.h"
#include "ui/common/darkscheme.h"
#include "ui/common/datasettablemodel.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <libpq-fe.h>

namespace {

using BenchFigures::Clock;
using BenchFigures::median;
using BenchFigures::msSince;
using BenchFigures::peakRssKb;

const QDate FirstDay(2025, 1, 6);
constexpr int Days = 250;
constexpr int DealsPerDay = 4000;

void loadYear(TerminalFixture &fixture) {
    for (int day = 0; day < Days; day += 25) {
        fixture.exec(
            QStringLiteral(
                "INSERT INTO d_adeals (de_pp, de_dat, de_time, de_cvi, de_sbank, de_bbank, de_sale, "
                "de_buy, de_kol, de_sum, de_kol2, de_costbeg, de_costend, de_swap, de_dat1, de_dat2, "
                "de_skomis, de_bkomis, de_torgnum, de_mark, de_type) "
                "SELECT n, d, d + n * interval '5 second', 1 + n % 4, (ARRAY[7, 9, 11, 14, 17])[1 + n % 5], "
                "(ARRAY[9, 11, 14, 17, 7])[1 + n % 5], 0, 0, 1000 + n, 12650000, 12660000, 12650, 12660, 10, "
                "d, "
                "d + 30, 1, 1, 1, 1, 1 FROM (SELECT generate_series(date '%1', date '%1' + %2, "
                "interval '1 day')::date AS d) g, generate_series(1, %3) n")
                .arg(FirstDay.addDays(day).toString(Qt::ISODate))
                .arg(24)
                .arg(DealsPerDay));
    }
    fixture.exec(QStringLiteral("ANALYZE d_adeals"));
}

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

QString day(int offset) {
    return FirstDay.addDays(offset).toString(QStringLiteral("dd.MM.yyyy"));
}

double timeOpen(TFrmBitim &archive, const QString &from, const QString &to, int interval) {
    DbQuery &q = archive.SE_BITIM;
    q.close();
    q.paramByName(QStringLiteral("P_DILER")).setAsInteger(1);
    q.paramByName(QStringLiteral("P_FROM")).setAsString(from);
    q.paramByName(QStringLiteral("P_TO")).setAsString(to);
    q.paramByName(QStringLiteral("P_INTERVAL")).setAsInteger(interval);
    const auto start = Clock::now();
    q.open();
    return msSince(start);
}

double timeBare(TestExchange &exchange, const QString &from, const QString &to) {
    const Dialect::Translation t = Dialect::translate(ArchiveSql::SE_BITIMSql);
    PGconn *conn = PQconnectdb(exchange.terminalConnInfo().c_str());
    std::vector<QByteArray> texts;
    std::vector<Oid> types;
    for (const QString &name : t.paramNames) {
        const QString upper = name.toUpper();
        texts.push_back(upper == QStringLiteral("P_FROM")    ? from.toUtf8()
                        : upper == QStringLiteral("P_TO")    ? to.toUtf8()
                        : upper == QStringLiteral("P_DILER") ? QByteArray("1")
                                                             : QByteArray("0"));
        types.push_back(upper == QStringLiteral("P_FROM") || upper == QStringLiteral("P_TO") ? 25 : 23);
    }
    std::vector<const char *> values;
    for (const QByteArray &text : texts)
        values.push_back(text.constData());
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        PGresult *res = PQexecParams(conn, t.sql.toUtf8().constData(), int(values.size()), types.data(),
                                     values.data(), nullptr, nullptr, 0);
        runs.push_back(msSince(start));
        if (PQresultStatus(res) != PGRES_TUPLES_OK)
            std::fprintf(stderr, "bare read failed: %s\n", PQresultErrorMessage(res));
        PQclear(res);
    }
    PQfinish(conn);
    return median(runs);
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (!TestExchange::available()) {
        std::fprintf(stderr, "no exchange cluster\n");
        return 1;
    }
    TerminalFixture fixture;
    fixture.exec(QStringLiteral("DELETE FROM d_deals; DELETE FROM d_adeals"));
    auto start = Clock::now();
    loadYear(fixture);
    std::printf("loaded %s archived deals in %.0f ms\n",
                qPrintable(fixture.scalar(QStringLiteral("SELECT count(*) FROM d_adeals"))), msSince(start));
    fixture.prepareLogin();
    if (!fixture.logIn(QStringLiteral("birja"), QStringLiteral("birja1")))
        return 2;
    TFrmBitim archive;

    std::vector<double> oneDay;
    for (int run = 0; run < 7; ++run)
        oneDay.push_back(timeOpen(archive, day(100 + run), QString(), 1));
    std::printf("one day (%d rows): median %.1f ms (target <= 30)\n", archive.SE_BITIM.recordCount(),
                median(oneDay));

    std::vector<double> range;
    for (int run = 0; run < 5; ++run)
        range.push_back(timeOpen(archive, day(30), day(60), 0));
    const int rangeRows = archive.SE_BITIM.recordCount();
    const double bare = timeBare(fixture.exchange(), day(30), day(60));
    std::printf("31 days (%d rows): median %.0f ms, bare libpq %.0f ms, ratio %.2f (target <= 1.3)\n",
                rangeRows, median(range), bare, median(range) / bare);

    timeOpen(archive, day(30), day(54), 0); // 100 000 rows
    DatasetTableModel *model = archive.model();
    // The thread's own processor time beside the wall clock: on a shared machine the wall clock
    // also counts the time other programs had the processor.
    std::vector<double> load;
    std::vector<double> loadCpu;
    for (int run = 0; run < 5; ++run) {
        model->clear();
        start = Clock::now();
        const double cpuStart = threadCpuMs();
        model->sync(archive.SE_BITIM);
        loadCpu.push_back(threadCpuMs() - cpuStart);
        load.push_back(msSince(start));
    }
    // The first load also pays for the memory the process takes for the first time.
    std::printf("grid model load (%d rows): first %.0f ms (processor %.0f), median %.0f ms (processor %.0f) "
                "(target <= 200)\n",
                model->rowCount(), load.front(), loadCpu.front(), median(load), median(loadCpu));

    // As the dealer sees it: the window shown in the terminal's scheme and the grid painted after
    // the load; a refresh that finds the same rows compares every one of them.
    DarkScheme::apply(app);
    archive.resize(1562, 700);
    archive.show();
    QCoreApplication::processEvents();
    const auto loadAndPaint = [&](std::vector<double> &wall, std::vector<double> &cpu) {
        start = Clock::now();
        const double cpuStart = threadCpuMs();
        model->sync(archive.SE_BITIM);
        QCoreApplication::processEvents();
        archive.cxGrid1->viewport()->repaint();
        cpu.push_back(threadCpuMs() - cpuStart);
        wall.push_back(msSince(start));
    };
    std::vector<double> shown, shownCpu, reread, rereadCpu;
    for (int run = 0; run < 5; ++run) {
        model->clear();
        QCoreApplication::processEvents();
        loadAndPaint(shown, shownCpu);
        loadAndPaint(reread, rereadCpu);
    }
    std::printf(
        "shown grid (%d rows): load and paint median %.0f ms (processor %.0f), refresh of the same rows "
        "median %.0f ms (processor %.0f)\n",
        model->rowCount(), median(shown), median(shownCpu), median(reread), median(rereadCpu));

    // End to end, as the dealer waits for it: "Обновить" over the range in the shown window,
    // from the click to the painted grid, into an empty grid and over the same rows again.
    archive.chbShowOneDay->setChecked(false);
    archive.chbShowOneDayClick();
    archive.cxFROM->setDate(FirstDay.addDays(30));
    archive.cxTO->setDate(FirstDay.addDays(54));
    const auto clickAndPaint = [&](std::vector<double> &wall, std::vector<double> &cpu) {
        start = Clock::now();
        const double cpuStart = threadCpuMs();
        archive.btRefresh->click();
        QCoreApplication::processEvents();
        archive.cxGrid1->viewport()->repaint();
        cpu.push_back(threadCpuMs() - cpuStart);
        wall.push_back(msSince(start));
    };
    std::vector<double> clicked, clickedCpu, again, againCpu;
    for (int run = 0; run < 5; ++run) {
        model->clear();
        QCoreApplication::processEvents();
        clickAndPaint(clicked, clickedCpu);
        clickAndPaint(again, againCpu);
    }
    std::printf("\"Обновить\" to the painted grid (%d rows): median %.0f ms (processor %.0f) into an empty "
                "grid (target <= 1000), %.0f ms (processor %.0f) over the same rows\n",
                model->rowCount(), median(clicked), median(clickedCpu), median(again), median(againCpu));
    archive.hide();

    QTemporaryDir dir;
    QString error;
    const long rssBefore = peakRssKb();
    start = Clock::now();
    archive.ExportToFile(dir.filePath(QStringLiteral("all.xls")), ExportFileDialog::Format::Xls, &error);
    const double xlsAll = msSince(start);
    const long rssXls = peakRssKb();
    start = Clock::now();
    archive.ExportToFile(dir.filePath(QStringLiteral("all.xlsx")), ExportFileDialog::Format::Xlsx, &error);
    const double xlsxAll = msSince(start);
    std::printf("export of %d rows: .xls %.0f ms, .xlsx %.0f ms; peak RSS %ld KiB before, %ld after .xls, "
                "%ld after .xlsx\n",
                model->rowCount(), xlsAll, xlsxAll, rssBefore, rssXls, peakRssKb());

    timeOpen(archive, day(30), day(46), 0); // 68 000 rows: a full sheet and a little more
    model->sync(archive.SE_BITIM);
    start = Clock::now();
    archive.ExportToFile(dir.filePath(QStringLiteral("sheet.xls")), ExportFileDialog::Format::Xls, &error);
    const double xls = msSince(start);
    start = Clock::now();
    archive.ExportToFile(dir.filePath(QStringLiteral("sheet.xlsx")), ExportFileDialog::Format::Xlsx, &error);
    std::printf("export of %d rows: .xls %.0f ms (target <= 1000), .xlsx %.0f ms\n", model->rowCount(), xls,
                msSince(start));
    return error.isEmpty() ? 0 : 3;
}
