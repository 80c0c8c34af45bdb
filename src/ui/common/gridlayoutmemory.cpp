/*
 * Saves and restores a grid's column order and hand-set widths as one text line. columnNames gives
 * every logical column a name. capture writes the names in visual order, each with its pinned
 * width or 0. restore checks the whole line and maps the names to columns before it moves any
 * header section, so a rejected line leaves the grid untouched.
 */
#include "gridlayoutmemory.h"

#include "datasetgrid.h"
#include "datasettablemodel.h"
#include "gridcolumn.h"

#include <QHeaderView>
#include <QMap>
#include <QSet>

namespace {

const QChar ColumnSeparator = u';';
const QChar WidthSeparator = u':';
const QChar OccurrenceMark = u'#';

} // namespace

// A column without a field is named by its index. Fields de_kol, x, de_kol give DE_KOL, X,
// DE_KOL#2.
QStringList GridLayoutMemory::columnNames(const QList<GridColumn> &columns) {
    QStringList names;
    QMap<QString, int> seen;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const QString field =
            columns.at(c).field.isEmpty() ? QString::number(c) : columns.at(c).field.toUpper();
        const int occurrence = ++seen[field];
        names << (occurrence == 1 ? field : field + OccurrenceMark + QString::number(occurrence));
    }
    return names;
}

QList<int> GridLayoutMemory::columnsNamed(const DatasetGrid &grid, const QStringList &names) {
    if (!grid.datasetModel())
        return {};
    const QStringList known = columnNames(grid.datasetModel()->columns());
    QList<int> columns;
    QSet<int> taken;
    for (const QString &name : names) {
        // Names are trimmed and uppercased before lookup, so hand-edited lines still match.
        const int column = int(known.indexOf(name.trimmed().toUpper()));
        if (column < 0 || taken.contains(column))
            return {};
        taken.insert(column);
        columns << column;
    }
    return columns;
}

QString GridLayoutMemory::capture(const DatasetGrid &grid) {
    if (!grid.datasetModel())
        return QString();
    const QStringList names = columnNames(grid.datasetModel()->columns());
    const QMap<int, int> pinned = grid.pinnedWidths();
    QStringList entries;
    for (const int column : grid.columnOrder())
        entries << names.at(column) + WidthSeparator + QString::number(pinned.value(column, 0));
    return entries.join(ColumnSeparator);
}

bool GridLayoutMemory::restore(DatasetGrid &grid, const QString &line) {
    if (!grid.datasetModel() || line.trimmed().isEmpty())
        return false;
    QStringList names;
    QList<int> widths;
    const int narrowest = grid.horizontalHeader()->minimumSectionSize();
    for (const QString &entry : line.split(ColumnSeparator)) {
        const QStringList parts = entry.split(WidthSeparator);
        bool ok = false;
        const int width = parts.size() == 2 ? parts.at(1).trimmed().toInt(&ok) : -1;
        // An entry needs exactly one ':' and a plain number. A width of 0 means unpinned; any
        // other width must lie between the header's minimum section size and MaxWidth. One bad
        // entry rejects the line.
        if (!ok || width < 0 || (width > 0 && width < narrowest) || width > MaxWidth)
            return false;
        names << parts.at(0);
        widths << width;
    }
    const QList<int> order = columnsNamed(grid, names);
    // Repeats are already rejected, so a matching size means each column appears exactly once; the
    // grid may still refuse the order.
    if (order.size() != grid.datasetModel()->columnCount() || !grid.acceptsOrder(order))
        return false;

    QHeaderView *header = grid.horizontalHeader();
    QMap<int, int> pinned;
    for (int visual = 0; visual < int(order.size()); ++visual) {
        // Columns are placed left to right. The visual index is looked up anew each time, since
        // earlier moves shift the sections to the right.
        header->moveSection(header->visualIndex(order.at(visual)), visual);
        if (widths.at(visual) > 0)
            pinned.insert(order.at(visual), widths.at(visual));
    }
    grid.setPinnedWidths(pinned);
    return true;
}
