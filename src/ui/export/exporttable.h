#pragma once

#include "ui/common/gridcolumn.h"

#include <QList>
#include <QString>

class DatasetTableModel;

// What an export of a grid writes: the visible columns with their band and column captions
// and their number formats in the spreadsheet's notation, and every row's cells as numbers,
// dates, times of day or texts.
class ExportTable {
public:
    struct Column {
        int modelColumn = 0;
        QString caption;
        QString format; // spreadsheet number format; empty: General
        int width = 0;  // design width in pixels
        // What the column needs, in the spreadsheet's unit (the width of a digit): its widest
        // figure or text and its caption's longest word, which is where the caption may wrap.
        double characters = 0;
    };
    struct Band {
        QString caption;
        int firstColumn = 0; // among the exported columns
        int columnCount = 0;
    };
    struct Cell {
        enum class Kind { Empty, Number, Date, Time, Text };
        Kind kind = Kind::Empty;
        double number = 0.0; // Date and Time: the spreadsheet's serial day number
        QString text;
    };

    static const QString DateFormat;
    static const QString TimeFormat;

    // order: the model columns as the grid shows them from left to right, each band's at its
    // band's places (empty: the model's order); hidden: the model columns left out.
    ExportTable(const DatasetTableModel &model, const QList<GridBand> &bands, const QList<int> &order,
                const QList<int> &hidden);

    const QList<Column> &columns() const { return m_columns; }
    const QList<Band> &bands() const { return m_bands; }
    int rowCount() const;
    Cell cell(int row, int column) const;
    // The format of a cell as written: the column's, or the date or time format.
    QString cellFormat(const Cell &cell, int column) const;

    // ",0.00;-,0.00" of the grid as "#,##0.00;-#,##0.00".
    static QString spreadsheetFormat(const QString &gridFormat);
    // How many lines the column captions take, wrapped between words at the columns' widths.
    int captionLines() const;
    // The height in points of a row of that many lines of the default font.
    static double rowHeight(int lines);

private:
    double charactersOf(const GridColumn &column, int modelColumn) const;

    const DatasetTableModel &m_model;
    QList<Column> m_columns;
    QList<Band> m_bands;
};
