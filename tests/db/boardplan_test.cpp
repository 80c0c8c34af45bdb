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

    QString plan(const QString &oracleSql) {
        const Dialect::Translation t = dm->Conn.translation(oracleSql);
        QList<std::optional<QByteArray>> values;
        for (const QString &name : t.paramNames) {
            const bool isInstrument = name.compare(QStringLiteral("CVI"), Qt::CaseInsensitive) == 0;
            values << QByteArray::number(isInstrument ? instrument : participant);
        }
        const DbResult res = dm->Conn.exec(QStringLiteral("EXPLAIN ") + t.sql, values);
        QStringList lines;
        for (int row = 0; row < PQntuples(res.get()); ++row)
            lines << QString::fromUtf8(PQgetvalue(res.get(), row, 0));
        return lines.join(u'\n');
    }

    int instrument = 0;
    int participant = 0;
};

TEST_F(BoardPlans, NoBoardStatementScansOrdersOrDealsSequentially) {
    const struct {
        const char *name;
        const QString &sql;
    } statements[] = {
        {"qInst", BoardSql::qInstSql},   {"qDzrg", BoardSql::qDzrgSql},
        {"qDeals", BoardSql::qDealsSql}, {"qZSale", BoardSql::qZSaleSql},
        {"qZBuy", BoardSql::qZBuySql},   {"qZBuySaleNoSys", BoardSql::qZBuySaleNoSysSql},
        {"qAcc", BoardSql::qAccSql},
    };
    for (const auto &s : statements) {
        const QString text = plan(s.sql);
        EXPECT_FALSE(text.contains(QStringLiteral("Seq Scan on d_buysale")) ||
                     text.contains(QStringLiteral("Seq Scan on d_deals")))
            << s.name << ":\n"
            << text.toStdString();
    }
}

} // namespace
