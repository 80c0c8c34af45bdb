#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class DatasetGrid;
struct GridColumn;

// A grid's columns as the dealer arranged them, in one line of the settings file: each column
// by its field, left to right, with the width the dealer gave it by hand, 0 for one left to the
// grid's fit ("DE_ID:0;DE_DAT:120;…"). A field that stands in two columns is told apart by its
// occurrence ("DE_KOL#2").
class GridLayoutMemory {
public:
    static constexpr int MaxWidth = 5000;

    // The names that stand for the columns in the line, by logical column.
    static QStringList columnNames(const QList<GridColumn> &columns);
    // The logical columns of the names, or nothing when a name is unknown or repeated.
    static QList<int> columnsNamed(const DatasetGrid &grid, const QStringList &names);

    static QString capture(const DatasetGrid &grid);
    // Applies the line; false, leaving the grid as it was, when it does not describe exactly
    // this grid's columns or holds a width that is not a plain number within bounds.
    static bool restore(DatasetGrid &grid, const QString &line);
};
