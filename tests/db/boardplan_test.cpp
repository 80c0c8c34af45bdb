#include "boardload.h"
#include "db/dberror.h"
#include "dbtestfixture.h"
#include "ui/board/board_statements.h"

#include <libpq-fe.h>

namespace {

// At a full day's size the board's statements must reach orders and deals through indexes:
// a sequential scan there grows with the day and the five-second refresh with it.
class BoardPlans : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        if (IsSkipped())
            return;
        BoardLoad::fill(*exchange);
        instrument = BoardLoad::firstInstrument(*exchange);
        participant = participantWithAccounts();
    }

    QByteArray valueFor(const QString &name) const {
        if (name.compare(QStringLiteral("CVI"), Qt::CaseInsensitive) == 0)
            return QByteArray::number(instrument);
        // The board asks for the deals above the highest it holds: a few at the top.
        if (name.compare(QStringLiteral("LASTID"), Qt::CaseInsensitive) == 0)
            return QByteArray::number(BoardLoad::Deals - 10);
        return QByteArray::number(participant);
    }

    QString explained(const QString &sql, const QList<std::optional<QByteArray>> &values) {
        const DbResult res = dm->Conn.exec(sql, values);
        QStringList lines;
        for (int row = 0; row < PQntuples(res.get()); ++row)
            lines << QString::fromUtf8(PQgetvalue(res.get(), row, 0));
        return lines.join(u'\n');
    }

    // The plan the server makes for the statement with the board's values.
    QString plan(const QString &oracleSql) {
        const Dialect::Translation t = dm->Conn.translation(oracleSql);
        QList<std::optional<QByteArray>> values;
        for (const QString &name : t.paramNames)
            values << valueFor(name);
        return explained(QStringLiteral("EXPLAIN ") + t.sql, values);
    }

    // The plan the server runs after the statement was sent `sends` times as the board sends it.
    QString preparedPlan(const QString &oracleSql, int sends) {
        const Dialect::Translation t = dm->Conn.translation(oracleSql);
        QList<std::optional<QByteArray>> values;
        QStringList literals;
        for (const QString &name : t.paramNames) {
            values << valueFor(name);
            literals << QStringLiteral("'%1'").arg(QString::fromLatin1(valueFor(name)));
        }
        for (int send = 0; send < sends; ++send)
            dm->Conn.exec(t.sql, values);
        const QByteArray name = dm->Conn.preparedName(t.sql);
        if (name.isEmpty())
            return QStringLiteral("not prepared");
        const QString arguments = literals.isEmpty() ? QString() : u'(' + literals.join(u',') + u')';
        return explained(QStringLiteral("EXPLAIN EXECUTE %1%2").arg(QString::fromLatin1(name), arguments),
                         {});
    }

    static bool readsSequentially(const QString &plan) {
        return plan.contains(QStringLiteral("Seq Scan on d_buysale")) ||
               plan.contains(QStringLiteral("Seq Scan on d_deals")) || plan == QStringLiteral("not prepared");
    }

    int instrument = 0;
    int participant = 0;
};

struct BoardStatement {
    const char *name;
    const QString &sql;
};

TEST_F(BoardPlans, NoBoardStatementScansOrdersOrDealsSequentially) {
    const BoardStatement statements[] = {
        {"qInst", BoardSql::qInstSql},   {"qDzrg", BoardSql::qDzrgSql},
        {"qDeals", BoardSql::qDealsSql}, {"qZSale", BoardSql::qZSaleSql},
        {"qZBuy", BoardSql::qZBuySql},   {"qZBuySaleNoSys", BoardSql::qZBuySaleNoSysSql},
        {"qAcc", BoardSql::qAccSql},
    };
    for (const BoardStatement &s : statements) {
        const QString text = plan(s.sql);
        EXPECT_FALSE(readsSequentially(text)) << s.name << ":\n" << text.toStdString();
    }
}

// The server may run a prepared statement on one plan for every value (its generic plan) once
// five plans made for the values at hand (custom plans) cost no less. At a full day's size
// the plan it runs must still reach orders and deals through indexes, or a refresh would read
// the whole day on every poll. The full deals read is left out: it takes a quarter of the
// day's deals at once, for which hashing the orders is the cheaper way whatever the plan.
TEST_F(BoardPlans, GenericPlansOfThePolledStatementsUseIndexes) {
    dm->Conn.exec(QStringLiteral("SET plan_cache_mode = force_generic_plan"), {});
    const BoardStatement statements[] = {
        {"qInst", BoardSql::qInstSql},         {"qDzrg", BoardSql::qDzrgSql},
        {"DealsMark", BoardSql::DealsMarkSql}, {"qZSale", BoardSql::qZSaleSql},
        {"qZBuy", BoardSql::qZBuySql},         {"qZBuySaleNoSys", BoardSql::qZBuySaleNoSysSql},
        {"qAcc", BoardSql::qAccSql},
    };
    for (const BoardStatement &s : statements) {
        const QString plan = preparedPlan(s.sql, 2);
        EXPECT_FALSE(readsSequentially(plan)) << s.name << ":\n" << plan.toStdString();
    }
}

// The incremental deals read is the exception: one plan for any "above" guesses a third of the
// day's deals and hashes every order for them. Left to choose, the server keeps planning it
// for the value at hand, which finds the few deals at the top of the index; forcing generic
// plans on the session would lose that.
TEST_F(BoardPlans, TheIncrementalDealsReadKeepsPlansForItsValues) {
    const QString settled = preparedPlan(BoardSql::qDealsSinceSql, 12);
    EXPECT_FALSE(readsSequentially(settled)) << settled.toStdString();
}

} // namespace
