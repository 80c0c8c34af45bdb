/*
 * Runs against a live exchange database, so each case skips when no cluster is reachable. Each
 * data row plants one wide amount or long name in a chosen row among 3000 narrow ones. The test
 * attaches a DatasetTableModel keyed on ID to a shown grid, syncs it from the query, lets pending
 * events run, then checks every cell of the planted row against its column width.
 */
#include "db/dbquery.h"
#include "db/tdm.h"
#include "terminalfixture.h"
#include "ui/common/datasetgrid.h"
#include "ui/common/datasettablemodel.h"

#include <QTest>

namespace {

// AMOUNT alone carries a format string, with a separate section after the semicolon for negative
// values, so the planted figure is shown formatted rather than as raw digits.
const QList<GridColumn> Columns = {
    {QStringLiteral("Код"), QStringLiteral("ID"), 40, Qt::AlignRight, {}},
    {QStringLiteral("Сумма"), QStringLiteral("AMOUNT"), 60, Qt::AlignRight, QStringLiteral(",0.00;-,0.00")},
    {QStringLiteral("Название"), QStringLiteral("NAME"), 60, Qt::AlignLeft, {}},
};

} // namespace

// A grid's columns are as wide as the widest figure among all its rows, wherever that row is:
// a cut figure reads as another number.
class TestDatasetGrid : public QObject {
    Q_OBJECT

private slots:
    void init() {
        if (!TestExchange::available())
            QSKIP("no exchange cluster");
        m_fixture = std::make_unique<TerminalFixture>();
        m_fixture->connectDataModule();
    }
    void cleanup() { m_fixture.reset(); }

    void widestFigureFitsWhereverItsRowIs_data() {
        QTest::addColumn<int>("widestRow");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("name");
        QTest::newRow("first row") << 1 << "98765432109.99"
                                   << "Название";
        QTest::newRow("far down") << 2900 << "98765432109.99"
                                  << "Название";
        QTest::newRow("negative, far down") << 2950 << "-9876543210.99"
                                            << "Название";
        QTest::newRow("long name, far down") << 2999 << "1"
                                             << "Очень длинное наименование инструмента";
    }

    void widestFigureFitsWhereverItsRowIs() {
        QFETCH(int, widestRow);
        QFETCH(QString, amount);
        QFETCH(QString, name);
        DbQuery query;
        query.setSession(&DM->Conn);
        // Row n gets amount n and name 'ab' except row widestRow; for widestRow 2900 only row 2900
        // holds 98765432109.99. The name is pasted inside quotes, so a test name must contain no
        // quote.
        query.setSql(QStringLiteral("SELECT n AS id, CASE WHEN n = %1 THEN %2 ELSE n END::numeric AS amount, "
                                    "CASE WHEN n = %1 THEN '%3' ELSE 'ab' END AS name "
                                    "FROM generate_series(1, 3000) n ORDER BY n")
                         .arg(widestRow)
                         .arg(amount, name));
        query.open();
        DatasetTableModel model(Columns, QStringLiteral("ID"));
        DatasetGrid grid;
        grid.setDatasetModel(&model);
        grid.resize(300, 200);
        grid.show();
        model.sync(query);
        QCoreApplication::processEvents();
        // The key is the ID column, which equals n, so the planted row is found by its number; a
        // negative result means it never reached the model.
        const int row = model.rowOfKey(widestRow);
        QVERIFY(row >= 0);
        for (int c = 0; c < model.columnCount(); ++c) {
            const QModelIndex index = model.index(row, c);
            QVERIFY2(grid.sizeHintForIndex(index).width() <= grid.columnWidth(c),
                     qPrintable(index.data().toString()));
        }
    }

private:
    std::unique_ptr<TerminalFixture> m_fixture;
};

QTEST_MAIN(TestDatasetGrid)
#include "tst_datasetgrid.moc"
