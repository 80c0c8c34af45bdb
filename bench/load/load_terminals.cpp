// Many terminals at once.
//
//   bench/run.sh load_terminals [seconds] [terminals[,terminals...]] [traders] [orders-per-second]
//   [push|poll]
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
// incremental deals read, statistics and the three books. In push mode (the default) each terminal
// listens on its connection as the board does and, on a notice, refreshes after BoardChanges' delay
// and spacing, reading the change counters and then only the views whose counters moved; its 5-second
// tick, which comes 5 seconds after the last refresh, reads the counters the same way. In poll mode it
// re-reads every view every 5 seconds, as the board did before. The traders among them also save orders as
// the order window does (both accounts, ADDBS, DODEAL, REFILLDZRG) at crossing points, so about half of them
// make deals. Printed per run: refresh and order round trip p50, p99 and max, errors, deals, the server's
// share of the machine's CPU and its CPU per refresh, the time from a deal's commit (its trader's DODEAL
// returned) to its row in the model of every other board of its instrument, and the server's memory per
// terminal session; after all runs, the exchange's invariants.

#include "busyday.h"
#include "dealclock.h"
#include "exchangeinvariants.h"
#include "loadterminal.h"
#include "pgresult.h"
#include "servercpu.h"
#include "terminaldriver.h"

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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
    Mode mode = Mode::Push;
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
    if (argc > 5)
        plan.mode = std::string(argv[5]) == "poll" ? Mode::Poll : Mode::Push;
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
    DealClock deals;
    std::mutex totalMutex;
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            LoadTerminal &terminal = *terminals[size_t(i)];
            TerminalDriver driver(terminal, instruments[size_t(i) % instruments.size()], plan.mode,
                                  PollInterval, deals);
            const TerminalFigures mine = driver.run(
                start, deadline, PollInterval * i / count,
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
    std::printf("%d terminals (%s), %d entering orders, %d s (load average %.1f before)\n", count,
                plan.mode == Mode::Push ? "notices" : "5 s full re-read", traders, plan.seconds, loadBefore);
    std::printf("  board refresh: %zu (%lld on a notice), p50 %.1f ms, p99 %.1f ms, max %.1f ms; server CPU "
                "%.2f ms a refresh\n",
                total.refreshMs.size(), total.pushedRefreshes, percentile(total.refreshMs, 0.5),
                percentile(total.refreshMs, 0.99),
                total.refreshMs.empty() ? 0.0
                                        : *std::max_element(total.refreshMs.begin(), total.refreshMs.end()),
                total.refreshMs.empty() ? 0.0 : 1000.0 * server.seconds() / double(total.refreshMs.size()));
    std::printf(
        "  deal on every other board of its instrument: %zu arrivals, p50 %.1f ms, p99 %.1f ms, max %.1f "
        "ms\n",
        total.dealSeenMs.size(), percentile(total.dealSeenMs, 0.5), percentile(total.dealSeenMs, 0.99),
        total.dealSeenMs.empty() ? 0.0 : *std::max_element(total.dealSeenMs.begin(), total.dealSeenMs.end()));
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

// The terminals' backends' memory, averaged: proportional set size (shared pages split among
// the processes that map them: the buffer pool mostly) and private pages (the session's own
// caches, plans and sort space), in MB, from /proc.
void printSessionMemory(TestExchange &exchange) {
    const PgResult rows(
        PQexec(exchange.admin(), ("SELECT pid FROM pg_stat_activity WHERE backend_type = 'client "
                                  "backend' AND usename <> current_user AND datname = '" +
                                  exchange.dbName() + "'")
                                     .c_str()));
    double pss = 0;
    double privateKb = 0;
    int sessions = 0;
    for (int r = 0; r < rows.rows(); ++r) {
        std::ifstream rollup("/proc/" + rows.textAt(r, 0) + "/smaps_rollup");
        bool found = false;
        // The first line names the mapping; then "Key:   value kB" lines.
        for (std::string line; std::getline(rollup, line);) {
            std::istringstream fields(line);
            std::string key;
            double kb = 0;
            if (!(fields >> key >> kb))
                continue;
            if (key == "Pss:")
                pss += kb, found = true;
            else if (key == "Private_Clean:" || key == "Private_Dirty:")
                privateKb += kb;
        }
        sessions += found ? 1 : 0;
    }
    if (sessions > 0)
        std::printf(
            "server memory per terminal session (%d sessions): %.1f MB proportional, %.1f MB private\n",
            sessions, pss / 1024 / sessions, privateKb / 1024 / sessions);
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
            if (plan.mode == Mode::Push)
                terminals.back()->listen();
            // The board's first show: the full deals read, untimed.
            terminals.back()->refreshBoard();
        }
        std::printf("%d terminals logged in with their boards read in %.0f s\n", most,
                    std::chrono::duration<double>(Clock::now() - started).count());
        printSessionMemory(exchange);

        for (int count : plan.terminals)
            runOnce(terminals, instruments, exchange, plan, count);
        printSessionMemory(exchange);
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
