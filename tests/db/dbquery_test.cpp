/*
 * Runs DbQuery against a live exchange database through the DataModuleTest fixture. In SetUp, each
 * DatasetTest binds a fresh DbQuery to the data module's connected session, and each test then
 * sets SQL text, fills parameters and opens or executes. The tests check the DbValue kinds that
 * columns arrive as, rounding of fixed-point and fractional values, parameters that outlive a new
 * text, the errors thrown, the order in which hooks fire, and agreement between ColumnReader and
 * valueAt. errorOf turns a thrown DbError into its message so expected texts compare directly, and
 * ZoneForTest swaps the process time zone for one test.
 */
#include "db/dberror.h"
#include "dbtestfixture.h"

#include <QDateTime>
#include <ctime>

namespace {

// The message of the DbError the call throws; empty when it throws none.
template <class Call>
std::string errorOf(Call call) {
    // Only DbError is caught here; any other exception leaves the helper and fails the test on its
    // own.
    try {
        call();
    } catch (const DbError &e) {
        return e.message().toStdString();
    }
    // An empty result stands for "nothing thrown", so a call expected to fail but succeeding shows
    // up as a mismatch against a nonempty message.
    return {};
}

class DatasetTest : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        if (IsSkipped())
            return;
        // The query is bound only after the base SetUp has connected; a skipped test returns first
        // and leaves q without a session.
        q.setSession(&dm->Conn);
    }

    DbQuery q;
};

TEST_F(DatasetTest, ColumnsArriveWithTheirKinds) {
    q.setSql(QStringLiteral("SELECT 7::int2 a, 8::int8 b, 'т'::varchar c, pg_catalog.date '2026-01-02' d, "
                            "pg_catalog.timestamp '2026-01-02 03:04:05' e, true f, 1.5::numeric(10,2) g, "
                            "1.5::float8 h, NULL::integer i FROM DUAL"));
    q.open();
    // Lookups ignore case: "B" finds column b. The numeric 1.5 is expected as currency 15000,
    // which means currency keeps four decimals: 1.5 × 10000 = 15000. The NULL column is expected
    // as a default DbValue.
    const struct {
        const char *field;
        DbValue expected;
    } cases[] = {
        {"a", DbValue::fromInt(7)},
        {"B", DbValue::fromInt(8)},
        {"c", DbValue::fromText(QStringLiteral("т"))},
        {"d", DbValue::fromDate(QDate(2026, 1, 2))},
        {"e", DbValue::fromDateTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)))},
        {"f", DbValue::fromBool(true)},
        {"g", DbValue::fromCurrency(15000)},
        {"h", DbValue::fromDouble(1.5)},
        {"i", DbValue()},
    };
    for (const auto &c : cases) {
        const DbValue v = q.fieldByName(QString::fromLatin1(c.field)).value();
        // Kind is checked apart from equality, so a value that compares equal but arrives as
        // another kind still fails.
        EXPECT_EQ(v.kind(), c.expected.kind()) << c.field;
        EXPECT_TRUE(v == c.expected) << c.field << ": " << v.toText().toStdString();
    }
    // The field of a NULL::integer column still reports Integer, while its value is the kindless
    // null.
    EXPECT_EQ(q.fieldByName(QStringLiteral("I")).kind(), DbValue::Kind::Integer);
    // An unknown field name throws instead of returning an empty field.
    EXPECT_THROW(q.fieldByName(QStringLiteral("NOPE")), DbError);
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The third value shows the rounding is
// done without a double: near 9e14 a double steps by 0.125, so .4999 would become .5 and round up
// to 900719925474100, while 900719925474099 is expected.
TEST_F(DatasetTest, FixedPointFieldsRoundToWholeUnitsExactly) {
    q.setSql(QStringLiteral(
        "SELECT 2.5::numeric(18,4) a, -2.5::numeric(18,4) b, 900719925474099.4999::numeric(19,4) c "
        "FROM DUAL"));
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("A")).asInteger(), 3);
    EXPECT_EQ(q.fieldByName(QStringLiteral("B")).asInteger(), -3);
    EXPECT_EQ(q.fieldByName(QStringLiteral("C")).asInteger(), Q_INT64_C(900719925474099));
}

TEST_F(DatasetTest, RepeatedNameTakesOneValueAndValuesSurviveANewText) {
    q.setSql(QStringLiteral("SELECT :x + 1 a, :X * 2 b FROM DUAL"));
    // :x and :X name one parameter, so one value feeds both a and b: 20 + 1 = 21 and 20 × 2 = 40.
    ASSERT_EQ(q.params().size(), 1);
    q.paramByName(QStringLiteral("x")).setAsInteger(20);
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("A")).asInteger(), 21);
    EXPECT_EQ(q.fieldByName(QStringLiteral("B")).asInteger(), 40);

    // Setting a new text closes the query. X keeps its 20 (20 - 1 = 19), and the new :y starts out
    // null.
    q.setSql(QStringLiteral("SELECT :X - 1 c, :y d FROM DUAL"));
    EXPECT_FALSE(q.isActive());
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("C")).asInteger(), 19);
    EXPECT_TRUE(q.fieldByName(QStringLiteral("D")).isNull());
}

// What the server receives for a parameter declared integer, read back as the text it got.
TEST_F(DatasetTest, FractionsBoundToAnIntegerParameterAreSentRoundedHalfAwayFromZero) {
    q.setSql(QStringLiteral("SELECT CAST(:n AS text) r FROM DUAL"));
    DbParam &n = q.paramByName(QStringLiteral("n"));
    // Declaring the parameter Integer makes fractional values round before they are sent. Currency
    // 25000 (2.5) goes out as "3", 24999 (2.4999) as "2", and a double -0.5 as "-1".
    n.setDataType(DbValue::Kind::Integer);
    const struct {
        DbValue value;
        const char *sent;
    } cases[] = {
        {DbValue::fromCurrency(25000), "3"}, {DbValue::fromCurrency(-25000), "-3"},
        {DbValue::fromCurrency(24999), "2"}, {DbValue::fromDouble(2.5), "3"},
        {DbValue::fromDouble(-0.5), "-1"},   {DbValue::fromInt(7), "7"},
    };
    for (const auto &c : cases) {
        n.setValue(c.value);
        // Closing first makes open run the statement again with the value just set.
        q.close();
        q.open();
        EXPECT_EQ(q.fieldByName(QStringLiteral("R")).asString().toStdString(), c.sent)
            << c.value.toText().toStdString();
    }
}

// These reach the dealer after "Нет соединения: " and in the error box.
TEST_F(DatasetTest, TheTerminalsOwnErrorsAreInRussian) {
    DbSession unconnected;
    // A string that does not parse fails in connect itself, before any server is tried.
    unconnected.setConnectString(QStringLiteral("no connect string"));
    EXPECT_EQ(errorOf([&] { unconnected.connect(); }), "Неверная строка подключения к серверу БД");

    DbQuery orphan;
    orphan.setSql(QStringLiteral("SELECT 1 FROM DUAL"));
    // A query with no session fails with one message; bound to a session that never connected, it
    // fails with another.
    EXPECT_EQ(errorOf([&] { orphan.open(); }), "Запрос не связан с сеансом БД");
    orphan.setSession(&unconnected);
    EXPECT_EQ(errorOf([&] { orphan.open(); }), "Нет соединения с сервером БД");

    q.setSql(QStringLiteral("DELETE FROM D_WORK WHERE 1=0 AND WR_USERID=:U"));
    // The text declares only :U, so looking up P throws.
    EXPECT_EQ(errorOf([&] { q.paramByName(QStringLiteral("P")); }), "Параметр 'P' не найден");
    // A DELETE returns no row set, and open insists on one.
    EXPECT_EQ(errorOf([&] { q.open(); }), "Запрос не вернул набор строк");
    q.setSql(QStringLiteral("SELECT 1 A FROM DUAL"));
    q.open();
    EXPECT_EQ(errorOf([&] { q.fieldByName(QStringLiteral("B")); }), "Поле 'B' не найдено");
}

TEST_F(DatasetTest, EmptyTextIsSentAsNullAsTheSchemaExpects) {
    q.setSql(
        QStringLiteral("SELECT CASE WHEN CAST(:t AS text) IS NULL THEN 'null' ELSE 'text' END r FROM DUAL"));
    // An empty QString is sent as SQL NULL, so the CASE yields 'null'.
    q.paramByName(QStringLiteral("t")).setAsString(QString());
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("R")).asString(), QStringLiteral("null"));
}

TEST_F(DatasetTest, HooksRunAroundOpenScrollAndExecute) {
    QStringList events;
    q.setSql(QStringLiteral("SELECT g FROM generate_series(1, 3) g"));
    q.setBeforeOpen([&](DbQuery &) { events << "beforeOpen"; });
    q.setAfterOpen([&](DbQuery &) { events << "afterOpen"; });
    // recNo counts from 1, and afterScroll fires on open, on next and on a successful locate,
    // giving scroll1 to scroll3.
    q.setAfterScroll([&](DbQuery &d) { events << QStringLiteral("scroll%1").arg(d.recNo()); });
    q.open();
    q.next();
    EXPECT_TRUE(q.locate(QStringLiteral("G"), DbValue::fromInt(3)));
    // A failed locate fires no hook and leaves the record where it was, at 3.
    EXPECT_FALSE(q.locate(QStringLiteral("G"), DbValue::fromInt(4)));
    EXPECT_EQ(q.recNo(), 3);
    q.next();
    // Stepping past the last row sets eof without another scroll event.
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(events, QStringList({"beforeOpen", "afterOpen", "scroll1", "scroll2", "scroll3"}));

    DbQuery call;
    call.setSession(&dm->Conn);
    // This block text is sent as a procedure CALL, and RES and RESSTR are in/out parameters that
    // are read back after execute.
    call.setSql(QStringLiteral("begin\n  DPK_DEALS.DODEAL(:RES, :RESSTR);\nend;"));
    bool before = false;
    call.setBeforeExecute([&](DbQuery &) { before = true; });
    // Parameter names match regardless of case: res, Res and RES are one parameter.
    call.paramByName(QStringLiteral("res")).setAsInteger(0);
    call.execute();
    EXPECT_TRUE(before);
    // Without a login the server refuses, and says so through the in/out parameters.
    EXPECT_LT(call.paramByName(QStringLiteral("Res")).asInteger(), 0);
    EXPECT_FALSE(call.paramByName(QStringLiteral("resstr")).asString().isEmpty());
}

TEST_F(DatasetTest, ServerErrorCarriesTheServersMessage) {
    q.setSql(QStringLiteral("SELECT * FROM no_such_table"));
    try {
        q.open();
        FAIL() << "opened a missing table";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("no_such_table"))) << e.message().toStdString();
        // 42P01 is PostgreSQL's SQLSTATE for an undefined table, carried through from the server.
        EXPECT_EQ(e.sqlState(), QStringLiteral("42P01"));
    }
    // A failed open leaves the query inactive.
    EXPECT_FALSE(q.isActive());
}

} // namespace

// The workstation's zone for one test: a zone that moves its clocks shows whether a reader
// reuses a day's offset past the change.
class ZoneForTest {
public:
    // The old TZ value and whether TZ was set at all are kept separately, so an unset variable is
    // restored as unset rather than as empty.
    explicit ZoneForTest(const char *zone)
        : m_saved(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        // tzset makes the C library's local-time functions read the new TZ at once.
        tzset();
    }
    ~ZoneForTest() {
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_saved;
    bool m_had;
};

// Each cell from a ColumnReader must match valueAt for the same row and column in equality, text
// and date-time to the millisecond, and reading one row past the end gives null.
TEST_F(DatasetTest, ColumnReaderGivesTheCellsThatValueAtGives) {
    ZoneForTest zone("Europe/Berlin"); // clocks go forward at 02:00 on 2026-03-29
    q.setSql(QStringLiteral(
        "SELECT t::timestamp t, t::date d, CASE WHEN n % 3 = 0 THEN NULL ELSE 'дн' || (n % 2) END s, n "
        "FROM (VALUES (1, '2026-03-29 00:30:00'), (2, '2026-03-29 01:59:59.5'), (3, '2026-03-29 03:00:00'), "
        "(4, '2026-03-29 23:00:00'), (5, '2026-03-28 12:00:00.123'), (6, '2026-03-28 13:00:00'), "
        "(7, '2026-03-29 01:00:00'), (8, '2026-03-30 10:00:00'), (9, '2026-03-30 11:00:00')) v(n, t) "
        "ORDER BY n"));
    q.open();
    for (int column = 0; column < q.fieldCount(); ++column) {
        ColumnReader reader = q.columnReader(column);
        for (int row = 0; row < q.recordCount(); ++row) {
            const DbValue cell = reader.at(row);
            const DbValue alone = q.valueAt(row, column);
            EXPECT_TRUE(cell == alone) << column << "/" << row << ": " << cell.toText().toStdString();
            EXPECT_EQ(cell.toText(), alone.toText()) << column << "/" << row;
            EXPECT_EQ(cell.toDateTime().toString(Qt::ISODateWithMs),
                      alone.toDateTime().toString(Qt::ISODateWithMs))
                << column << "/" << row;
        }
        EXPECT_TRUE(reader.at(q.recordCount()).isNull());
    }
    // In Berlin the offset is +3600 before the change and +7200 after it. The rows jump back and
    // forth across the change: row 3 (29th 23:00, +7200) is followed by rows on the 28th (+3600),
    // and row 6 returns to the 29th at 01:00, before the change (+3600). A reader that carried one
    // day's offset into another would fail here.
    ColumnReader times = q.columnReader(0);
    const struct {
        int row;
        QDateTime wallClock;
        int offset;
    } cases[] = {
        {0, QDateTime(QDate(2026, 3, 29), QTime(0, 30)), 3600},
        {1, QDateTime(QDate(2026, 3, 29), QTime(1, 59, 59, 500)), 3600},
        {2, QDateTime(QDate(2026, 3, 29), QTime(3, 0)), 7200},
        {3, QDateTime(QDate(2026, 3, 29), QTime(23, 0)), 7200},
        {4, QDateTime(QDate(2026, 3, 28), QTime(12, 0, 0, 123)), 3600},
        {6, QDateTime(QDate(2026, 3, 29), QTime(1, 0)), 3600},
        {8, QDateTime(QDate(2026, 3, 30), QTime(11, 0)), 7200},
    };
    for (const auto &c : cases) {
        const QDateTime read = times.at(c.row).toDateTime();
        EXPECT_EQ(read.date(), c.wallClock.date()) << c.row;
        EXPECT_EQ(read.time(), c.wallClock.time()) << c.row;
        EXPECT_EQ(read.offsetFromUtc(), c.offset) << c.row;
        EXPECT_EQ(read, c.wallClock) << c.row; // the same point in time as the zone's own
    }
    // A column index past the last gives a reader whose cells are null rather than an error.
    EXPECT_TRUE(q.columnReader(q.fieldCount()).at(0).isNull()); // no such column
}
