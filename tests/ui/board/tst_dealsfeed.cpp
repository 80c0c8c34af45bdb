#include "db/tdm.h"
#include "terminalfixture.h"
#include "ui/board/boardcolumns.h"
#include "ui/board/dealsfeed.h"
#include "ui/common/datasettablemodel.h"

#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <libpq-fe.h>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace {

// What a deals grid shows, row by row. Deals of one second tie in the statement's order, so
// rows of equal time are compared by id.
QStringList shownRows(const DatasetTableModel &model) {
    QList<std::pair<QString, QString>> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells << model.index(row, column).data().toString();
        const QString order =
            model.valueAt(row, QStringLiteral("DE_TIME")).toDateTime().toString(Qt::ISODateWithMs) +
            QStringLiteral("#%1").arg(model.keyAt(row), 12, 10, QLatin1Char('0'));
        rows << std::pair{order, cells.join(u'|')};
    }
    QStringList previousOrder;
    for (const auto &row : rows)
        previousOrder << row.first.left(23);
    // The model keeps the statement's time order.
    if (!std::is_sorted(previousOrder.begin(), previousOrder.end()))
        return {QStringLiteral("rows out of time order")};
    std::sort(rows.begin(), rows.end());
    QStringList texts;
    for (const auto &row : rows)
        texts << row.first + u' ' + row.second;
    return texts;
}

// A deals grid's model and the feed behind it, as the board has them.
struct DealsGrid {
    DealsGrid() { model.setExtraFields({QStringLiteral("DE_TIME")}); }
    DatasetTableModel model{BoardColumns::deals(), QStringLiteral("DE_ID")};
    DealsFeed feed{BoardSession::terminal(), &model};
};

// Sessions that match the instrument over and over, each on a connection of its own, while
// crossing orders keep arriving. A refresh may hold them off (exclusively) to compare at rest.
class ConcurrentMatching {
public:
    ConcurrentMatching(TestExchange &exchange, int instrument, int sessions)
        : m_conninfo(exchange.adminConnInfo())
        , m_instrument(instrument) {
        m_threads.emplace_back([this] { addCrossingOrders(); });
        for (int i = 0; i < sessions; ++i)
            m_threads.emplace_back([this] { match(); });
    }
    ~ConcurrentMatching() {
        m_stop = true;
        for (std::thread &thread : m_threads)
            thread.join();
    }

    // Holds the matching off until it goes out of scope: no call is under way meanwhile.
    class Rest {
    public:
        explicit Rest(ConcurrentMatching &matching)
            : m_gate(matching.m_gate)
            , m_calls(matching.m_calls) {}

    private:
        std::lock_guard<std::mutex> m_gate;          // no new call starts...
        std::unique_lock<std::shared_mutex> m_calls; // ...and those under way have ended
    };

    std::atomic<int> failures{0};

private:
    // Runs a call; a database error or a refusal (RES below 0) counts as a failure.
    void call(PGconn *conn, const std::string &sql) {
        PGresult *res = PQexec(conn, sql.c_str());
        if (PQresultStatus(res) != PGRES_TUPLES_OK || std::atoll(PQgetvalue(res, 0, 0)) < 0)
            ++failures;
        PQclear(res);
    }

    struct Dealer {
        PGconn *conn;
        std::string participant;
        std::string user; // as the login gives it
    };

    Dealer loggedIn(const char *logon, const char *password, int participant) {
        PGconn *conn = PQconnectdb(m_conninfo.c_str());
        PGresult *res = PQexec(conn, (std::string("CALL pkg_avtor.login('") + logon + "', '" + password +
                                      "', null, null, null, null, null, null, null)")
                                         .c_str());
        const std::string user = PQresultStatus(res) == PGRES_TUPLES_OK ? PQgetvalue(res, 0, 0) : "0";
        PQclear(res);
        return {conn, std::to_string(participant), user};
    }

    void addOrder(const Dealer &dealer, int buySale, int swap) {
        call(dealer.conn, "CALL derivatives.addbs(" + dealer.participant + ", " + dealer.user + ", 0, " +
                              std::to_string(m_instrument) + ", " + std::to_string(buySale) + ", 1, 1, 1, " +
                              std::to_string(swap) + ", 1, 1, 12650, null, null)");
    }

    // Orders go through the exchange, as dealers enter them: a sell/buy order of dealer1 (7)
    // paying more points than a buy/sell order of dealer3 (9) earns.
    void addCrossingOrders() {
        const Dealer seller = loggedIn("dealer1", "pass1", 7);
        const Dealer buyer = loggedIn("dealer3", "pass3", 9);
        while (!m_stop) {
            addOrder(seller, 1, 900);
            addOrder(buyer, 0, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        PQfinish(seller.conn);
        PQfinish(buyer.conn);
    }

    void match() {
        PGconn *conn = PQconnectdb(m_conninfo.c_str());
        while (!m_stop) {
            { std::lock_guard gate(m_gate); }
            std::shared_lock calls(m_calls);
            call(conn, "CALL dpk_deals.dodeal(0, '')");
        }
        PQfinish(conn);
    }

    std::string m_conninfo;
    int m_instrument;
    std::atomic<bool> m_stop{false};
    std::mutex m_gate;
    std::shared_mutex m_calls;
    std::vector<std::thread> m_threads;
};

} // namespace

class TestDealsFeed : public QObject {
    Q_OBJECT

private slots:
    void incrementalReadMatchesTheFullRead_data();
    void incrementalReadMatchesTheFullRead();
    void incrementalReadKeepsUpWithConcurrentMatching();
    void aDealCommittedBetweenTheTwoReadsIsHeldOnce();

private:
    enum class Placement { Latest, BeforeEarliest };
    void open();
    QString copiedDeals(int count, Placement placement) const;
    void addDeals(int count, Placement placement = Placement::Latest);
    void removeDeal();
    quint64 refreshFeed(DealsFeed &feed, bool fromCounters);
    void compareWithFullRead(DealsFeed &feed, const DatasetTableModel &model, bool fromCounters = false);

    std::unique_ptr<TerminalFixture> m_fixture;
    int m_instrument = 0;
};

// Copies of the instrument's last deal (archived once the day closed), some within one second:
// after every deal of the day, as the matcher adds them, or before the earliest one, as a deal
// stamped before a later one committed would be.
QString TestDealsFeed::copiedDeals(int count, Placement placement) const {
    const QString at = placement == Placement::Latest
                           ? QStringLiteral("(SELECT GREATEST(localtimestamp(0), max(de_time)) FROM d_deals "
                                            "WHERE de_cvi = %1) + make_interval(secs => g / 2)")
                           : QStringLiteral("(SELECT min(de_time) FROM d_deals WHERE de_cvi = %1) - "
                                            "make_interval(secs => g)");
    return QStringLiteral(
               "INSERT INTO d_deals (de_pp, de_dat, de_time, de_cvi, de_sbank, de_bbank, "
               "de_sale, de_buy, de_kol, de_sum, de_kol2, de_costbeg, de_costend, de_swap, "
               "de_dat1, de_dat2, de_skomis, de_bkomis, de_torgnum, de_mark, de_type) "
               "SELECT de_pp, de_dat, %3, "
               "de_cvi, de_sbank, de_bbank, de_sale, de_buy, de_kol + g, de_sum, de_kol2, "
               "de_costbeg, de_costend, de_swap + g, de_dat1, de_dat2, de_skomis, de_bkomis, "
               "de_torgnum, de_mark, de_type FROM (SELECT * FROM d_deals UNION ALL SELECT * FROM d_adeals) d "
               "CROSS JOIN generate_series(1, %1) g WHERE de_id = (SELECT max(de_id) FROM "
               "(SELECT de_id, de_cvi FROM d_deals UNION ALL SELECT de_id, de_cvi FROM d_adeals) a "
               "WHERE de_cvi = %2)")
        .arg(count)
        .arg(m_instrument)
        .arg(at.arg(m_instrument));
}

void TestDealsFeed::addDeals(int count, Placement placement) {
    m_fixture->exec(copiedDeals(count, placement));
}

void TestDealsFeed::removeDeal() {
    m_fixture->exec(
        QStringLiteral("DELETE FROM d_deals WHERE de_id = (SELECT de_id FROM d_deals WHERE de_cvi = %1 "
                       "ORDER BY random() LIMIT 1)")
            .arg(m_instrument));
}

// Brings the feed up to date as the board does: with the instrument's count of deals the
// exchange's counters give, or reading its mark. Returns the round trips it took.
quint64 TestDealsFeed::refreshFeed(DealsFeed &feed, bool fromCounters) {
    const qint64 count =
        fromCounters ? m_fixture
                           ->scalar(QStringLiteral("SELECT COALESCE((SELECT ch_count FROM dv_changes WHERE "
                                                   "ch_kind = 'C' AND ch_key = %1), 0)")
                                        .arg(m_instrument))
                           .toLongLong()
                     : -1;
    const quint64 before = DM->Conn.roundTrips();
    feed.refresh(m_instrument, count);
    return DM->Conn.roundTrips() - before;
}

void TestDealsFeed::compareWithFullRead(DealsFeed &feed, const DatasetTableModel &model, bool fromCounters) {
    refreshFeed(feed, fromCounters);
    DealsGrid full;
    full.feed.readAll(m_instrument);
    QCOMPARE(shownRows(model), shownRows(full.model));
}

void TestDealsFeed::open() {
    m_fixture = std::make_unique<TerminalFixture>();
    m_fixture->connectDataModule();
    m_instrument = m_fixture->scalar(QStringLiteral("SELECT min(de_cvi) FROM d_deals")).toInt();
    QVERIFY(m_instrument > 0);
}

void TestDealsFeed::incrementalReadMatchesTheFullRead_data() {
    QTest::addColumn<bool>("fromCounters");
    QTest::newRow("the instrument's mark") << false;
    QTest::newRow("the counters' count") << true;
}

// Deals added, removed and added out of time order, the day closed and opened: the feed shows
// what the full read shows, reading all only when a deal held is gone or one comes out of order.
// The count of the counters spares the read of the mark when the deals read since add up to it.
void TestDealsFeed::incrementalReadMatchesTheFullRead() {
    if (!TestExchange::available())
        QSKIP("no exchange cluster");
    QFETCH(bool, fromCounters);
    open();

    DealsGrid grid;
    auto &[model, feed] = grid;
    feed.refresh(m_instrument);
    QVERIFY(model.rowCount() > 0);
    QCOMPARE(feed.fullReads(), 1);

    // Nothing new, twice: a text sent the second time is prepared first, a round trip of its
    // own, and from then on a refresh's round trips are its statements.
    for (int i = 0; i < 2; ++i)
        compareWithFullRead(feed, model, fromCounters);
    QCOMPARE(feed.fullReads(), 1);

    auto *random = QRandomGenerator::global();
    int expectedFullReads = 1;
    for (int step = 0; step < 12; ++step) {
        // One step in four removes a deal the feed holds, one adds a deal earlier than those held:
        // both need the full read.
        const int kind = int(random->bounded(4));
        if (kind == 0)
            removeDeal();
        else if (kind == 1)
            addDeals(1, Placement::BeforeEarliest);
        if (kind <= 1)
            ++expectedFullReads;
        addDeals(1 + int(random->bounded(5)));
        if (kind > 1 && fromCounters)
            QCOMPARE(refreshFeed(feed, true), quint64(1)); // the deals since, no mark
        compareWithFullRead(feed, model, fromCounters);
        QCOMPARE(feed.fullReads(), expectedFullReads);
    }

    m_fixture->exec(QStringLiteral("CALL derivatives.closetrade(0, '')"));
    compareWithFullRead(feed, model, fromCounters);
    QCOMPARE(model.rowCount(), 0);
    m_fixture->exec(QStringLiteral("CALL derivatives.opentrade(0, '')"));
    addDeals(3);
    compareWithFullRead(feed, model, fromCounters);
    QCOMPARE(model.rowCount(), 3);
}

void TestDealsFeed::incrementalReadKeepsUpWithConcurrentMatching() {
    if (!TestExchange::available())
        QSKIP("no exchange cluster");
    m_fixture = std::make_unique<TerminalFixture>();
    m_fixture->connectDataModule();
    m_instrument = m_fixture
                       ->scalar(QStringLiteral("SELECT min(in_id) FROM d_inst WHERE in_del = 1 AND "
                                               "in_zapret = 0"))
                       .toInt();
    DealsGrid grid;
    auto &[model, feed] = grid;
    feed.refresh(m_instrument);
    const int before = model.rowCount();

    int refreshes = 0;
    {
        ConcurrentMatching matching(m_fixture->exchange(), m_instrument, 3);
        for (int round = 0; round < 15; ++round) {
            // Refreshes while the sessions match, then one with the matching held off, compared.
            for (int i = 0; i < 4; ++i, ++refreshes) {
                feed.refresh(m_instrument);
                QTest::qWait(15);
            }
            ConcurrentMatching::Rest rest(matching);
            compareWithFullRead(feed, model);
            ++refreshes;
        }
        QCOMPARE(matching.failures.load(), 0);
    }
    QVERIFY2(model.rowCount() > before + 50,
             qPrintable(QStringLiteral("%1 deals made").arg(model.rowCount() - before)));
    // Most refreshes read only what was new.
    QVERIFY(feed.fullReads() < refreshes / 2);
}

// A deal that commits after the feed's look at the instrument's mark and before its read of
// the deals since comes with the new ones; the feed goes on from the deals it then holds, or
// its next refresh would read that deal again.
void TestDealsFeed::aDealCommittedBetweenTheTwoReadsIsHeldOnce() {
    if (!TestExchange::available())
        QSKIP("no exchange cluster");
    open();
    DealsGrid grid;
    auto &[model, feed] = grid;
    feed.refresh(m_instrument);

    // One deal moves the mark; two more wait uncommitted behind a lock on the instruments: the
    // read of the deals since joins them and waits, the mark reads the deals alone and goes by.
    // Once the read waits, they commit.
    addDeals(1);
    PGconn *other = PQconnectdb(m_fixture->exchange().adminConnInfo().c_str());
    for (const QString &sql : {QStringLiteral("BEGIN"), copiedDeals(2, Placement::Latest),
                               QStringLiteral("LOCK TABLE public.d_inst IN ACCESS EXCLUSIVE MODE")})
        PQclear(PQexec(other, sql.toUtf8().constData()));
    std::thread committer([other] {
        bool waiting = false;
        for (int round = 0; round < 1000 && !waiting; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            PGresult *res = PQexec(other, "SELECT count(*) FROM pg_locks WHERE relation = "
                                          "'public.d_inst'::regclass AND NOT granted");
            waiting = PQresultStatus(res) == PGRES_TUPLES_OK && std::atoi(PQgetvalue(res, 0, 0)) > 0;
            PQclear(res);
        }
        PQclear(PQexec(other, "COMMIT"));
    });
    feed.refresh(m_instrument);
    committer.join();
    PQfinish(other);

    addDeals(2);
    compareWithFullRead(feed, model);
    QCOMPARE(feed.fullReads(), 1);
}

QTEST_MAIN(TestDealsFeed)
#include "tst_dealsfeed.moc"
