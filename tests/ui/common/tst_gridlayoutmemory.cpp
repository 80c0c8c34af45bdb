/*
 * Exercises GridLayoutMemory, which turns a DatasetGrid's column order and pinned widths into one
 * settings line and back. ShownGrid gives every case a fresh visible grid in design order. Cases
 * drag a header edge to pin a width, capture a rearranged grid and restore the line into a fresh
 * grid, and feed malformed lines that restore must reject while leaving order, pins and widths
 * exactly as they were.
 */
#include "ui/common/datasetgrid.h"
#include "ui/common/datasettablemodel.h"
#include "ui/common/gridlayoutmemory.h"

#include <QHeaderView>
#include <QTest>

namespace {

// DE_KOL appears twice, at indexes 1 and 3, so a field name alone cannot identify a column; the
// second becomes DE_KOL#2.
const QList<GridColumn> Columns = {
    {QStringLiteral("Код"), QStringLiteral("ID"), 40, Qt::AlignRight, {}},
    {QStringLiteral("Объём"), QStringLiteral("DE_KOL"), 60, Qt::AlignRight, {}},
    {QStringLiteral("Название"), QStringLiteral("NAME"), 60, Qt::AlignLeft, {}},
    {QStringLiteral("Объём"), QStringLiteral("DE_KOL"), 60, Qt::AlignRight, {}},
};

// The identity order a grid has before any move; a rejected line must leave it in place.
const QList<int> DesignOrder = {0, 1, 2, 3};

// A grid as a window shows it, before any dealer touched it.
struct ShownGrid {
    // Declared before the grid, so the model is built first and destroyed after the grid that
    // points to it.
    DatasetTableModel model{Columns, QStringLiteral("ID")};
    DatasetGrid grid;

    ShownGrid() {
        grid.setDatasetModel(&model);
        // Six hundred pixels is wider than the 220 the four designed widths add up to.
        grid.resize(600, 200);
        grid.show();
    }
};

} // namespace

// How the dealer arranged a grid survives as one line of the settings file, and a line that does
// not describe the grid is left alone rather than half applied.
class TestGridLayoutMemory : public QObject {
    Q_OBJECT

private slots:
    void columnsAreNamedByFieldAndOccurrence() {
        QCOMPARE(GridLayoutMemory::columnNames(Columns),
                 QStringList({QStringLiteral("ID"), QStringLiteral("DE_KOL"), QStringLiteral("NAME"),
                              QStringLiteral("DE_KOL#2")}));
    }

    void draggedWidthWinsOverTheFit() {
        ShownGrid shown;
        QHeaderView *header = shown.grid.horizontalHeader();
        const int before = header->sectionSize(1);
        // The last pixel of section 1 in viewport coordinates, position plus size minus one, is
        // where a press grabs the resize edge; dragging it 40 pixels right widens the section by
        // 40.
        const int edge = header->sectionViewportPosition(1) + before - 1;
        const int y = header->height() / 2;
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
        QTest::mouseMove(header->viewport(), QPoint(edge + 40, y));
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 40, y));
        QCOMPARE(shown.grid.pinnedWidths().value(1), before + 40);

        // A new width of the grid is shared by the columns nobody touched.
        const int otherBefore = header->sectionSize(2);
        // The pinned section keeps its width while the unpinned ones grow, and the sections
        // together still fill the viewport exactly.
        shown.grid.resize(900, 200);
        QCOMPARE(header->sectionSize(1), before + 40);
        QVERIFY(header->sectionSize(2) > otherBefore);
        QCOMPARE(header->length(), shown.grid.viewport()->width());
    }

    void arrangementTravelsThroughItsLine() {
        ShownGrid dealer;
        QHeaderView *header = dealer.grid.horizontalHeader();
        // Moves logical column 3, the second DE_KOL, to the front, giving the order 3, 0, 1, 2;
        // then pins NAME at 150.
        header->moveSection(header->visualIndex(3), 0);
        dealer.grid.setPinnedWidths({{2, 150}});
        const QString line = GridLayoutMemory::capture(dealer.grid);
        // Entries are in visual order, each name:width, with 0 for a column that has no pinned
        // width.
        QCOMPARE(line, QStringLiteral("DE_KOL#2:0;ID:0;DE_KOL:0;NAME:150"));

        ShownGrid next;
        // A fresh grid takes both the order and the pin, and the unpinned columns still share the
        // rest of the viewport.
        QVERIFY(GridLayoutMemory::restore(next.grid, line));
        QCOMPARE(next.grid.columnOrder(), QList<int>({3, 0, 1, 2}));
        QCOMPARE(next.grid.pinnedWidths(), (QMap<int, int>{{2, 150}}));
        QCOMPARE(next.grid.columnWidth(2), 150);
        QCOMPARE(next.grid.horizontalHeader()->length(), next.grid.viewport()->width());
    }

    void damagedLineChangesNothing_data() {
        QTest::addColumn<QString>("line");
        // Each row breaks one rule: four entries naming each column once, with a known name and
        // occurrence, and a single integer width after one colon, separated by semicolons; widths
        // of 2, -40, 999999 and 40.5 are all rejected.
        QTest::newRow("empty") << "";
        QTest::newRow("words") << "just some text";
        QTest::newRow("a column short") << "ID:0;DE_KOL:0;NAME:0";
        QTest::newRow("a column more") << "ID:0;DE_KOL:0;NAME:0;DE_KOL#2:0;EXTRA:0";
        QTest::newRow("unknown column") << "ID:0;DE_KOL:0;TITLE:0;DE_KOL#2:0";
        QTest::newRow("column twice") << "ID:0;DE_KOL:0;DE_KOL:0;DE_KOL#2:0";
        QTest::newRow("third occurrence") << "ID:0;DE_KOL:0;NAME:0;DE_KOL#3:0";
        QTest::newRow("width not a number") << "ID:wide;DE_KOL:0;NAME:0;DE_KOL#2:0";
        QTest::newRow("width negative") << "ID:-40;DE_KOL:0;NAME:0;DE_KOL#2:0";
        QTest::newRow("width past any screen") << "ID:999999;DE_KOL:0;NAME:0;DE_KOL#2:0";
        QTest::newRow("width nobody can grab") << "ID:2;DE_KOL:0;NAME:0;DE_KOL#2:0";
        QTest::newRow("width missing") << "ID;DE_KOL:0;NAME:0;DE_KOL#2:0";
        QTest::newRow("two widths") << "ID:1:2;DE_KOL:0;NAME:0;DE_KOL#2:0";
        QTest::newRow("fraction") << "ID:40.5;DE_KOL:0;NAME:0;DE_KOL#2:0";
        QTest::newRow("other separator") << "ID:0,DE_KOL:0,NAME:0,DE_KOL#2:0";
    }

    void damagedLineChangesNothing() {
        QFETCH(QString, line);
        ShownGrid shown;
        // Widths before the attempt, to prove a refused line changed none of them.
        QList<int> widths;
        for (int c = 0; c < int(Columns.size()); ++c)
            widths << shown.grid.columnWidth(c);
        QVERIFY(!GridLayoutMemory::restore(shown.grid, line));
        QCOMPARE(shown.grid.columnOrder(), DesignOrder);
        QVERIFY(shown.grid.pinnedWidths().isEmpty());
        for (int c = 0; c < int(Columns.size()); ++c)
            QCOMPARE(shown.grid.columnWidth(c), widths.at(c));
    }
};

QTEST_MAIN(TestGridLayoutMemory)
#include "tst_gridlayoutmemory.moc"
