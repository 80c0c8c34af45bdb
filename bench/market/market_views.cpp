// Market views benchmark.
//
// Loads the board benchmark's trading day (10 000 open orders, 100 000 deals over four
// instruments) into a fresh database of a running exchange cluster, archives a copy of those
// deals over the ten days before, and times, as the terminal role logged in as a dealer:
//  - the board's full re-read (its seven statements for one instrument),
//  - the archive's one-day read of the open day,
// once through the anonymous views of the role's schema and once with the same statement
// texts on the tables (a session whose path skips that schema; the tables are opened to the
// role in this throw-away database only). Prints the median of each and their ratio.
//
//   with EXCHANGE_HOST, EXCHANGE_PORT, EXCHANGE_SOCKET, EXCHANGE_ADMIN and EXCHANGE_DB set as
//   for the tests: build/bench/market/market_views

#include "barereread.h"
#include "benchfigures.h"
#include "boardload.h"
#include "db/dialect.h"
#include "startup/startup_statements.h"
#include "testexchange.h"
#include "ui/archive/archive_statements.h"

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using BenchFigures::Clock;
using BenchFigures::median;
using BenchFigures::msSince;

const char *const BenchLogon = "marketbench";
const char *const BenchPassword = "marketpass";

struct Statement {
    const char *name;
    QByteArray sql;
    std::vector<QByteArray> params;
};

// One terminal-role session logged in as the bench dealer, with the statements it times.
class Reader {
public:
    Reader(const TestExchange &exchange, const char *searchPath)
        : m_conn(PQconnectdb(exchange.terminalConnInfo().c_str())) {
        if (PQstatus(m_conn) != CONNECTION_OK) {
            const std::string error = PQerrorMessage(m_conn);
            PQfinish(m_conn);
            m_conn = nullptr;
            throw std::runtime_error(error);
        }
        if (searchPath)
            run(QByteArray("SET search_path = ") + searchPath, {});
        const Dialect::Translation login = Dialect::translate(StartupSql::PL_AvtorSql);
        std::vector<QByteArray> values(size_t(login.paramNames.size()));
        values[0] = BenchLogon;
        values[1] = BenchPassword;
        run(login.sql.toUtf8(), values);
    }
    ~Reader() { PQfinish(m_conn); }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // Runs the statement and discards its rows; their number.
    int run(const QByteArray &sql, const std::vector<QByteArray> &params) {
        std::vector<const char *> values;
        for (const QByteArray &p : params)
            values.push_back(p.isNull() ? nullptr : p.constData());
        PGresult *res = PQexecParams(m_conn, sql.constData(), int(values.size()), nullptr, values.data(),
                                     nullptr, nullptr, 0);
        const auto status = PQresultStatus(res);
        const int rows = PQntuples(res);
        const std::string error = PQresultErrorMessage(res);
        PQclear(res);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            throw std::runtime_error(sql.left(80).toStdString() + ": " + error);
        return rows;
    }

    // The statement's plan as the server ran it, one line of text per plan line.
    std::string explain(const Statement &s) {
        std::vector<const char *> values;
        for (const QByteArray &p : s.params)
            values.push_back(p.isNull() ? nullptr : p.constData());
        const QByteArray sql = "EXPLAIN (ANALYZE, BUFFERS) " + s.sql;
        PGresult *res = PQexecParams(m_conn, sql.constData(), int(values.size()), nullptr, values.data(),
                                     nullptr, nullptr, 0);
        std::string out;
        for (int i = 0; i < PQntuples(res); ++i)
            out += std::string(PQgetvalue(res, i, 0)) + "\n";
        out += PQresultErrorMessage(res);
        PQclear(res);
        return out;
    }

    // Milliseconds the statements take together.
    double time(const std::vector<Statement> &statements) {
        const auto start = Clock::now();
        for (const Statement &s : statements)
            run(s.sql, s.params);
        return msSince(start);
    }

private:
    PGconn *m_conn = nullptr;
};

Statement translated(const char *name, const QString &oracleSql,
                     const std::function<QByteArray(const QString &)> &value) {
    const Dialect::Translation t = Dialect::translate(oracleSql);
    Statement s{name, t.sql.toUtf8(), {}};
    for (const QString &param : t.paramNames)
        s.params.push_back(value(param));
    return s;
}

std::vector<Statement> boardReread(int instrument, int participant) {
    std::vector<Statement> out;
    for (const BoardView &v : boardViews())
        out.push_back(translated(v.name, v.sql, [&](const QString &name) {
            return QByteArray::number(
                name.compare(QStringLiteral("CVI"), Qt::CaseInsensitive) == 0 ? instrument : participant);
        }));
    return out;
}

std::vector<Statement> archiveDay(const QByteArray &day, int participant) {
    return {translated("SE_BITIM", ArchiveSql::SE_BITIMSql, [&](const QString &name) {
        if (name == QStringLiteral("P_DILER"))
            return QByteArray::number(participant);
        if (name == QStringLiteral("P_INTERVAL"))
            return QByteArray("1");
        return day;
    })};
}

// The day's deals copied into the archive over the ten days before it, as closed days leave them.
void archiveEarlierDays(TestExchange &exchange) {
    exchange.exec(
        "INSERT INTO d_adeals SELECT de_id + 1000000 * k, de_pp, de_dat - k, de_time - make_interval(days "
        "=> k), de_cvi, de_sbank, de_bbank, de_sale, de_buy, de_kol, de_sum, de_kol2, de_costbeg, "
        "de_costend, de_swap, de_dat1 - k, de_dat2 - k, de_skomis, de_bkomis, de_torgnum - k, "
        "de_scus, de_bcus, de_mark, de_type FROM d_deals CROSS JOIN generate_series(1, 10) k "
        "WHERE de_id % 10 = 0");
    exchange.exec("VACUUM ANALYZE d_adeals");
}

void report(const char *what, const std::vector<double> &views, const std::vector<double> &tables, int rows) {
    const double v = median(views);
    const double t = median(tables);
    std::printf("%-24s %8d %12.2f %12.2f %7.3f\n", what, rows, v, t, t > 0 ? v / t : 0.0);
}

} // namespace

int main(int argc, char **argv) {
    // "--explain" prints the archive read's plans through the views and on the tables as well.
    const bool explain = argc > 1 && std::string(argv[1]) == "--explain";
    if (!TestExchange::available()) {
        std::fprintf(stderr, "no exchange cluster configured (EXCHANGE_PORT, EXCHANGE_SOCKET)\n");
        return 2;
    }
    try {
        TestExchange exchange;
        BoardLoad::fill(exchange);
        archiveEarlierDays(exchange);
        const int instrument = BoardLoad::firstInstrument(exchange);
        const int participant =
            std::stoi(exchange.scalar("SELECT min(bu_ccl) FROM d_buysale WHERE bu_ccl > 1"));
        const QByteArray day = QByteArray::fromStdString(
            exchange.scalar("SELECT to_char(max(de_dat), 'DD.MM.YYYY') FROM d_deals"));
        exchange.exec("INSERT INTO d_users (us_cod, us_ccl, us_logon, us_pwhash, us_name) VALUES (9902, " +
                      std::to_string(participant) + ", '" + BenchLogon + "', exchange_core.crypt('" +
                      BenchPassword + "', exchange_core.gen_salt('bf', 4)), 'Bench')");
        exchange.exec("GRANT SELECT ON public.d_buysale, public.d_deals, public.d_adeals TO \"" +
                      TestExchange::terminalUser() + "\"");

        Reader views(exchange, nullptr);
        Reader tables(exchange, "oracle, public, pg_catalog");
        const std::vector<Statement> board = boardReread(instrument, participant);
        const std::vector<Statement> archive = archiveDay(day, participant);

        if (explain)
            std::printf("views:\n%s\ntables:\n%s\n", views.explain(archive[0]).c_str(),
                        tables.explain(archive[0]).c_str());

        constexpr int WarmUp = 3;
        constexpr int Runs = 31;
        std::vector<double> boardViewsMs, boardTablesMs, archiveViewsMs, archiveTablesMs;
        for (int i = 0; i < WarmUp + Runs; ++i) {
            // Alternating which goes first keeps a warm cache from favouring one side.
            const bool viewsFirst = i % 2 == 0;
            Reader &first = viewsFirst ? views : tables;
            Reader &second = viewsFirst ? tables : views;
            const double b1 = first.time(board), b2 = second.time(board);
            const double a1 = first.time(archive), a2 = second.time(archive);
            if (i < WarmUp)
                continue;
            boardViewsMs.push_back(viewsFirst ? b1 : b2);
            boardTablesMs.push_back(viewsFirst ? b2 : b1);
            archiveViewsMs.push_back(viewsFirst ? a1 : a2);
            archiveTablesMs.push_back(viewsFirst ? a2 : a1);
        }

        std::printf("%-24s %8s %12s %12s %7s\n", "read", "rows", "views ms", "tables ms", "ratio");
        for (const Statement &s : board) {
            std::vector<double> v, t;
            for (int i = 0; i < Runs; ++i) {
                v.push_back(views.time({s}));
                t.push_back(tables.time({s}));
            }
            report(s.name, v, t, views.run(s.sql, s.params));
        }
        report("board re-read", boardViewsMs, boardTablesMs, 0);
        report("archive one-day read", archiveViewsMs, archiveTablesMs,
               views.run(archive[0].sql, archive[0].params));
        std::printf("medians of %d runs; instrument %d, participant %d, day %s\n", Runs, instrument,
                    participant, day.constData());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "market_views: %s\n", e.what());
        return 1;
    }
    return 0;
}
