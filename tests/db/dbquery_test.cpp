#include "db/dberror.h"
#include "dbtestfixture.h"

namespace {

// The message of the DbError the call throws; empty when it throws none.
template <class Call>
std::string errorOf(Call call) {
    try {
        call();
    } catch (const DbError &e) {
        return e.message().toStdString();
    }
    return {};
}

class DatasetTest : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        if (IsSkipped())
            return;
        q.setSession(&dm->Conn);
    }

    DbQuery q;
};

TEST_F(DatasetTest, ColumnsArriveWithTheirKinds) {
    q.setSql(QStringLiteral("SELECT 7::int2 a, 8::int8 b, 'т'::varchar c, pg_catalog.date '2026-01-02' d, "
                            "pg_catalog.timestamp '2026-01-02 03:04:05' e, true f, 1.5::numeric(10,2) g, "
                            "1.5::float8 h, NULL::integer i FROM DUAL"));
    q.open();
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
        EXPECT_EQ(v.kind(), c.expected.kind()) << c.field;
        EXPECT_TRUE(v == c.expected) << c.field << ": " << v.toText().toStdString();
    }
    EXPECT_EQ(q.fieldByName(QStringLiteral("I")).kind(), DbValue::Kind::Integer);
    EXPECT_THROW(q.fieldByName(QStringLiteral("NOPE")), DbError);
}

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
    ASSERT_EQ(q.params().size(), 1);
    q.paramByName(QStringLiteral("x")).setAsInteger(20);
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("A")).asInteger(), 21);
    EXPECT_EQ(q.fieldByName(QStringLiteral("B")).asInteger(), 40);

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
        q.close();
        q.open();
        EXPECT_EQ(q.fieldByName(QStringLiteral("R")).asString().toStdString(), c.sent)
            << c.value.toText().toStdString();
    }
}

// These reach the dealer after "Нет соединения: " and in the error box.
TEST_F(DatasetTest, TheTerminalsOwnErrorsAreInRussian) {
    DbSession unconnected;
    unconnected.setConnectString(QStringLiteral("no connect string"));
    EXPECT_EQ(errorOf([&] { unconnected.connect(); }), "Неверная строка подключения к серверу БД");

    DbQuery orphan;
    orphan.setSql(QStringLiteral("SELECT 1 FROM DUAL"));
    EXPECT_EQ(errorOf([&] { orphan.open(); }), "Запрос не связан с сеансом БД");
    orphan.setSession(&unconnected);
    EXPECT_EQ(errorOf([&] { orphan.open(); }), "Нет соединения с сервером БД");

    q.setSql(QStringLiteral("DELETE FROM D_WORK WHERE 1=0 AND WR_USERID=:U"));
    EXPECT_EQ(errorOf([&] { q.paramByName(QStringLiteral("P")); }), "Параметр 'P' не найден");
    EXPECT_EQ(errorOf([&] { q.open(); }), "Запрос не вернул набор строк");
    q.setSql(QStringLiteral("SELECT 1 A FROM DUAL"));
    q.open();
    EXPECT_EQ(errorOf([&] { q.fieldByName(QStringLiteral("B")); }), "Поле 'B' не найдено");
}

TEST_F(DatasetTest, EmptyTextIsSentAsNullAsTheSchemaExpects) {
    q.setSql(
        QStringLiteral("SELECT CASE WHEN CAST(:t AS text) IS NULL THEN 'null' ELSE 'text' END r FROM DUAL"));
    q.paramByName(QStringLiteral("t")).setAsString(QString());
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("R")).asString(), QStringLiteral("null"));
}

TEST_F(DatasetTest, HooksRunAroundOpenScrollAndExecute) {
    QStringList events;
    q.setSql(QStringLiteral("SELECT g FROM generate_series(1, 3) g"));
    q.setBeforeOpen([&](DbQuery &) { events << "beforeOpen"; });
    q.setAfterOpen([&](DbQuery &) { events << "afterOpen"; });
    q.setAfterScroll([&](DbQuery &d) { events << QStringLiteral("scroll%1").arg(d.recNo()); });
    q.open();
    q.next();
    EXPECT_TRUE(q.locate(QStringLiteral("G"), DbValue::fromInt(3)));
    EXPECT_FALSE(q.locate(QStringLiteral("G"), DbValue::fromInt(4)));
    EXPECT_EQ(q.recNo(), 3);
    q.next();
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(events, QStringList({"beforeOpen", "afterOpen", "scroll1", "scroll2", "scroll3"}));

    DbQuery call;
    call.setSession(&dm->Conn);
    call.setSql(QStringLiteral("begin\n  DPK_DEALS.DODEAL(:RES, :RESSTR);\nend;"));
    bool before = false;
    call.setBeforeExecute([&](DbQuery &) { before = true; });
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
        EXPECT_EQ(e.sqlState(), QStringLiteral("42P01"));
    }
    EXPECT_FALSE(q.isActive());
}

} // namespace
