// Many terminals at once.
//
//   bench/run.sh load_terminals [seconds] [terminals[,terminals...]] [traders] [orders-per-second]
//
// builds this driver, starts a throw-away exchange cluster and runs it; by default 60 seconds
// of 200 terminals, 20 of which enter 20 orders a second in total. Against a running cluster,
// set EXCHANGE_HOST, EXCHANGE_PORT, EXCHANGE_SOCKET, EXCHANGE_ADMIN and EXCHANGE_DB as for the
// tests and run build/bench/load/load_terminals directly; it works in a copy of the exchange
// database and drops it afterwards. Several terminal counts (50,100,200,300) make one run
// each, to find where the board's refresh stops keeping up.
//
// The day: 2 000 resting orders and 5 000 deals of the day made through ADDBS and DODEAL, and 250
// earlier days of 5 000 archived deals. Every terminal is one thread with its own data module and
// connection, logged in as its own dealer, and refreshes the board of one of four instruments every
// 5 seconds (phases spread evenly) through the board window's own views: accounts, instruments, the
// incremental deals read, statistics and the three books. The traders among them also save orders
// as the order window does (both accounts, ADDBS, DODEAL, REFILLDZRG) at crossing points, so about
// half of them make deals. Printed per run: refresh and order round trip p50, p99 and max, errors,
// deals, and the server's share of the machine's CPU; after all runs, the exchange's invariants.

#include "busyday.h"
#include "exchangeinvariants.h"
#include "loadterminal.h"
#include "servercpu.h"

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <sstream>
#include <sys/resource.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto PollInterval = std::chrono::milliseconds(5000);
constexpr int RestingOrders = 2000;
constexpr int DealsOfTheDay = 5000;
constexpr int ArchivedDays = 250;
constexpr int ArchivedPerDay = 5000;

struct Plan {
    int seconds = 60;
    std::vector<int> terminals{200};
    int traders = 20;
    double ordersPerSecond = 20;
};

Plan planFrom(int argc, char **argv) {
    Plan plan;
    if (argc > 1)
        plan.seconds = std::max(5, std::atoi(argv[1]));
    if (argc > 2) {
        plan.terminals.clear();
        std::istringstream list(argv[2]);
        for (std::string n; std::getline(list, n, ',');)
            plan.terminals.push_back(std::max(1, std::atoi(n.c_str())));
    }
    if (argc > 3)
        plan.traders = std::max(0, std::atoi(argv[3]));
    if (argc > 4)
        plan.ordersPerSecond = std::max(0.1, std::atof(argv[4]));
    return plan;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// One terminal's thread for one run: board refreshes on its phase and, for a trader, orders
// on its own.
TerminalFigures drive(LoadTerminal &terminal, const LoadInstrument &instrument, Clock::time_point start,
                      Clock::time_point deadline, Clock::duration pollPhase, bool trader,
                      Clock::duration orderInterval, Clock::duration orderPhase, unsigned seed) {
    TerminalFigures figures;
    std::mt19937 random(seed);
    auto nextPoll = start + pollPhase;
    auto nextOrder = trader ? start + orderPhase : Clock::time_point::max();
    int side = int(seed % 2);
    for (;;) {
        const bool polling = nextPoll <= nextOrder;
        const auto due = polling ? nextPoll : nextOrder;
        if (due >= deadline)
            break;
        std::this_thread::sleep_until(due);
        const auto began = Clock::now();
        try {
            if (polling) {
                terminal.refreshBoard();
                figures.refreshMs.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - began).count());
            } else {
                side = 1 - side;
                figures.deals += terminal.enterOrder(side, instrument.crossingPoints,
                                                     100.0 * (1 + random() % 10), instrument.crossRate);
                figures.orderMs.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - began).count());
            }
        } catch (const std::exception &e) {
            figures.fail(terminal.dealer().logon + ": " + e.what());
        }
        (polling ? nextPoll : nextOrder) += polling ? Clock::duration(PollInterval) : orderInterval;
    }
    return figures;
}

void runOnce(std::vector<std::unique_ptr<LoadTerminal>> &terminals,
             const std::vector<LoadInstrument> &instruments, TestExchange &exchange, const Plan &plan,
             int count) {
    const int traders = std::min(plan.traders, count);
    const auto orderInterval = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(traders / plan.ordersPerSecond));
    const double loadBefore = loadAverage();
    ServerCpu server(exchange);
    server.start();
    const double cpuBefore = processCpuSeconds();
    const auto start = Clock::now() + std::chrono::milliseconds(200);
    const auto deadline = start + std::chrono::seconds(plan.seconds);
    TerminalFigures total;
    std::mutex totalMutex;
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            LoadTerminal &terminal = *terminals[size_t(i)];
            const TerminalFigures mine = drive(
                terminal, instruments[size_t(i) % instruments.size()], start, deadline,
                PollInterval * i / count,
                i<traders, orderInterval, traders> 0 ? orderInterval * i / traders : Clock::duration::zero(),
                unsigned(i) * 7919u + 1u);
            const std::lock_guard lock(totalMutex);
            total.add(mine);
        });
    }
    for (auto &t : threads)
        t.join();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double serverShare = server.share();
    const double driverCpu = processCpuSeconds() - cpuBefore;
    std::printf("%d terminals, %d entering orders, %d s (load average %.1f before)\n", count, traders,
                plan.seconds, loadBefore);
    std::printf("  board refresh: %zu, p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", total.refreshMs.size(),
                percentile(total.refreshMs, 0.5), percentile(total.refreshMs, 0.99),
                total.refreshMs.empty() ? 0.0
                                        : *std::max_element(total.refreshMs.begin(), total.refreshMs.end()));
    std::printf("  order round trip: %zu (%.1f/s), p50 %.1f ms, p99 %.1f ms, max %.1f ms, deals %lld\n",
                total.orderMs.size(), static_cast<double>(total.orderMs.size()) / wall,
                percentile(total.orderMs, 0.5), percentile(total.orderMs, 0.99),
                total.orderMs.empty() ? 0.0 : *std::max_element(total.orderMs.begin(), total.orderMs.end()),
                total.deals);
    std::printf("  errors %lld%s%s\n", total.errors,
                total.firstError.empty() ? "" : ", first: ", total.firstError.c_str());
    std::printf("  server CPU %.1f %% of %u cores (%.2f s), driver CPU %.1f %%, load average %.1f after\n",
                100.0 * serverShare, std::thread::hardware_concurrency(), server.seconds(),
                100.0 * driverCpu / (wall * std::thread::hardware_concurrency()), loadAverage());
    std::fflush(stdout);
}

QString connectString(const TestExchange &exchange) {
    return QStringLiteral("%1/%2@%3:%4:%5")
        .arg(QString::fromStdString(TestExchange::terminalUser()),
             QString::fromStdString(TestExchange::terminalPassword()),
             QString::fromStdString(exchange.host()), QString::fromStdString(exchange.port()),
             QString::fromStdString(exchange.dbName()));
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!TestExchange::available()) {
        std::fprintf(stderr, "set EXCHANGE_PORT and EXCHANGE_SOCKET of a running exchange cluster\n");
        return 2;
    }
    const Plan plan = planFrom(argc, argv);
    const int most = *std::max_element(plan.terminals.begin(), plan.terminals.end());
    try {
        TestExchange exchange;
        BusyDay day(exchange);
        auto started = Clock::now();
        const std::vector<LoadDealer> dealers = day.addDealers(most);
        day.fund();
        day.archive(ArchivedDays, ArchivedPerDay);
        day.restingOrders(dealers, RestingOrders);
        day.dealsOfTheDay(dealers, DealsOfTheDay);
        std::printf("day built in %.0f s: open orders %s, deals of the day %s, archived deals %s\n",
                    std::chrono::duration<double>(Clock::now() - started).count(),
                    exchange.scalar("SELECT count(*) FROM d_buysale WHERE bu_sp IN (1, 3, 5)").c_str(),
                    exchange.scalar("SELECT count(*) FROM d_deals").c_str(),
                    exchange.scalar("SELECT count(*) FROM d_adeals").c_str());

        PgConnection admin(exchange.adminConnInfo());
        ExchangeInvariants invariants;
        invariants.takeBaseline(admin);

        started = Clock::now();
        std::vector<std::unique_ptr<LoadTerminal>> terminals;
        const auto &instruments = day.instruments();
        for (int i = 0; i < most; ++i) {
            terminals.push_back(std::make_unique<LoadTerminal>(connectString(exchange), dealers[size_t(i)],
                                                               instruments[size_t(i) % instruments.size()]));
            terminals.back()->logIn();
            // The board's first show: the full deals read, untimed.
            terminals.back()->refreshBoard();
        }
        std::printf("%d terminals logged in with their boards read in %.0f s\n", most,
                    std::chrono::duration<double>(Clock::now() - started).count());

        for (int count : plan.terminals)
            runOnce(terminals, instruments, exchange, plan, count);
        terminals.clear();

        const std::vector<std::string> broken = invariants.violations(admin);
        std::printf("invariant checker: %s\n", broken.empty() ? "clean" : "VIOLATIONS");
        for (const std::string &line : broken)
            std::printf("  %s\n", line.c_str());
        std::printf("open orders %s, deals of the day %s\n",
                    exchange.scalar("SELECT count(*) FROM d_buysale WHERE bu_sp IN (1, 3, 5)").c_str(),
                    exchange.scalar("SELECT count(*) FROM d_deals").c_str());
        return broken.empty() ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "load_terminals: %s\n", e.what());
        return 1;
    }
}
