// Order save benchmark: the dealer's click on "Сохранить" in the order window opened from the
// board's "Новая заявка", until the new order is shown in its book on the board. Between the two:
// the checks, ADDBS, DoDeal and RefillDzrg, the window closing, the board's RefreshData and the
// repaint it causes. Against a copy of the demo exchange, 200 resting orders of dealer1.
//
//   bench/run.sh order_save [orders]
//
// prints the median, the 99th percentile and the worst of the whole path and of its two halves:
// the save (the click until the window has its answer) and the board's refresh after it; then,
// to say where the time goes, the GUI thread's own CPU time on the path, one bare round trip to
// the exchange (the path makes 14 of them), one RefillDzrg alone (a write whose commit waits for
// the WAL flush, as ADDBS, DoDeal and RefillDzrg each do) and the board's RefreshData alone.
// Against a running cluster, set EXCHANGE_HOST, EXCHANGE_PORT, EXCHANGE_SOCKET, EXCHANGE_ADMIN
// and EXCHANGE_DB as for the tests and run build/bench/order/order_save directly.

#include "benchfigures.h"
#include "core/globalvars.h"
#include "db/tdm.h"
#include "platform/messagebox.h"
#include "terminalfixture.h"
#include "ui/board/boardactions.h"
#include "ui/board/boardviews.h"
#include "ui/board/tfrmtablo.h"
#include "ui/common/darkscheme.h"
#include "ui/common/datasettablemodel.h"
#include "ui/order/numericedit.h"
#include "ui/order/tfrmzay.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace {

using BenchFigures::Clock;
using BenchFigures::msSince;

constexpr int DefaultOrders = 200;
constexpr int WarmUp = 5;
// USD/UZS 7 days: sell/buy orders below the demo book's best buy/sell (36 points) rest.
constexpr int Instrument = 1;

// The success box would wait for a click; anything else is printed as the failure it is.
class SilentMessageBox : public MessageBox {
public:
    void show(QWidget *, const QString &caption, const QString &text) override {
        if (!text.startsWith(QStringLiteral("Новая заявка введена успешно")))
            std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }
    bool confirm(QWidget *parent, const QString &caption, const QString &text) override {
        show(parent, caption, text);
        return false;
    }
};

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const auto rank = size_t(std::ceil(p * double(v.size())));
    return v[std::min(v.size(), std::max<size_t>(rank, 1)) - 1];
}

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void report(const char *what, const std::vector<double> &times, const char *target = "") {
    std::printf("%-40s %8.2f %8.2f %8.2f   %s\n", what, percentile(times, 0.5), percentile(times, 0.99),
                BenchFigures::worst(times), target);
}

// Plays the dealer in the order window each time the board opens it: the instrument, the amount
// and the points as typed, then the click, which starts the clock.
class OrderEntry : public QObject {
public:
    explicit OrderEntry(TFrmTablo *board)
        : m_board(board) {
        qApp->installEventFilter(this);
    }

    // One order through "Новая заявка"; false when the window did not take it.
    bool enter(int points) {
        m_points = points;
        m_saved = false;
        m_board->actions()->Panel4Click();
        QCoreApplication::processEvents();
        m_total = msSince(m_clicked);
        m_cpu = threadCpuMs() - m_cpuAtClick;
        return m_saved;
    }

    double total() const { return m_total; }
    double cpu() const { return m_cpu; }
    double save() const { return m_save; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && watched->inherits("TFrmZay")) {
            auto *form = static_cast<TFrmZay *>(watched);
            QMetaObject::invokeMethod(
                form, [this, form] { fillAndSave(*form); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void fillAndSave(TFrmZay &form) {
        form.cbbInst->setCurrentIndex(form.cbbInst->findData(Instrument));
        emit form.cbbInst->activated(form.cbbInst->currentIndex());
        form.edtValue->setValueText(QStringLiteral("1000"));
        form.edtSwap->setValueText(QString::number(m_points));
        m_cpuAtClick = threadCpuMs();
        m_clicked = Clock::now();
        form.btnSave->click();
        m_save = msSince(m_clicked);
        m_saved = form.result() == QDialog::Accepted;
        if (form.isVisible())
            form.reject();
    }

    TFrmTablo *m_board;
    int m_points = 1;
    bool m_saved = false;
    Clock::time_point m_clicked;
    double m_save = 0;
    double m_total = 0;
    double m_cpuAtClick = 0;
    double m_cpu = 0;
};

std::vector<double> timesOf(int count, const std::function<void()> &step) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        step();
        times.push_back(msSince(start));
    }
    return times;
}

int runBench(TerminalFixture &fixture, int orders) {
    TFrmTablo board;
    board.resize(1562, 911);
    board.show();
    // The bench drives the refresh itself; the timer would only add noise.
    board.tmr1->stop();
    QCoreApplication::processEvents();
    BoardViews *views = board.views();
    if (views->currentInstrument() != Instrument) {
        std::fprintf(stderr, "the board does not stand on instrument %d\n", Instrument);
        return 1;
    }

    OrderEntry entry(&board);
    std::vector<double> total, save, refresh, cpu;
    int missing = 0;
    for (int i = 0; i < WarmUp + orders; ++i) {
        if (!entry.enter(1 + i % 27))
            return 1;
        const qint64 id =
            fixture
                .scalar(
                    QStringLiteral("SELECT max(bu_id) FROM d_buysale WHERE bu_ccl = %1").arg(AppUser.us_ccl))
                .toLongLong();
        if (views->zSaleModel()->rowOfKey(id) < 0)
            ++missing;
        if (i < WarmUp)
            continue;
        total.push_back(entry.total());
        save.push_back(entry.save());
        refresh.push_back(entry.total() - entry.save());
        cpu.push_back(entry.cpu());
    }
    std::printf("%d orders, book of %d rows at the end, %d not shown after the refresh\n", orders,
                views->zSaleModel()->rowCount(), missing);
    std::printf("%-40s %8s %8s %8s\n", "", "p50 ms", "p99 ms", "worst ms");
    report("click to order shown on the board", total, "target p50 <= 30 ms");
    report("  save: checks, ADDBS, DoDeal, RefillDzrg", save);
    report("  window closed, board refresh, repaint", refresh);
    report("GUI thread CPU time of the whole path", cpu);
    report("one bare round trip (SELECT 1 FROM DUAL)",
           timesOf(orders, [] { DM->GetStrValue(QStringLiteral("SELECT 1 FROM DUAL")); }));
    report("RefillDzrg alone (write and commit)", timesOf(orders, [] { DM->RefillDzrg(); }));
    report("board RefreshData alone, nothing new", timesOf(orders, [&board] { board.RefreshData(); }));
    return missing == 0 ? 0 : 1;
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
    MessageBox::setInstance(std::make_unique<SilentMessageBox>());
    const int orders = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : DefaultOrders;
    try {
        TerminalFixture fixture;
        fixture.prepareLogin();
        if (!fixture.logIn(QStringLiteral("dealer1"), QStringLiteral("pass1")))
            throw std::runtime_error("dealer1 could not log in");
        return runBench(fixture, orders);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
