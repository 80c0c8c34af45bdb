#pragma once

#include <QMap>
#include <QStringList>
#include <QTableView>

class DatasetTableModel;

// A read-only grid of the dark scheme over a dataset model: rows selected whole, alternating
// row colours, a narrow row indicator, and columns that share the grid's width in proportion
// to their design widths, none narrower than its figures need: a cut figure reads as another
// number, so where the needs pass the grid's width the grid scrolls instead. A column the dealer
// widened or narrowed by hand keeps that width, and the others share what it leaves.
class DatasetGrid : public QTableView {
    Q_OBJECT

public:
    explicit DatasetGrid(QWidget *parent = nullptr);

    void setDatasetModel(DatasetTableModel *model);
    DatasetTableModel *datasetModel() const { return m_model; }

    // The current row, -1 when there is none; setting it does not scroll a visible row.
    int currentRow() const;
    void setCurrentRow(int row);

    // Widths the dealer gave columns by hand, by logical column.
    QMap<int, int> pinnedWidths() const { return m_pinned; }
    void setPinnedWidths(const QMap<int, int> &widths);
    // Whether the columns may stand in this order (logical columns from left to right).
    virtual bool acceptsOrder(const QList<int> &order) const;
    QList<int> columnOrder() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

    void resizeEvent(QResizeEvent *event) override;
    // Shares the width among the columns by their design widths; a grid of another design
    // gives its own shares to fitColumns.
    virtual void stretchColumns();
    // Sets the column widths from their shares of the width (0 for a column left as it is).
    void fitColumns(const QList<double> &shares);

private:
    void refitLater();
    void columnResized(int column, int oldWidth, int newWidth);
    QStringList widestTexts() const;
    // The width the column's figures need.
    int figuresNeed(int column) const;
    // A caption wraps between its words, never inside one: its widest word is what it needs.
    int captionNeed(int column) const;
    // The header grows to two lines while a caption is wider than its column.
    void fitHeader();

    DatasetTableModel *m_model = nullptr;
    bool m_refitPending = false;
    // The widest texts the widths were last fitted to.
    QStringList m_fittedTexts;
    QMap<int, int> m_pinned;
    // A mouse button is down on the header: a resize now is the dealer's hand.
    bool m_dealerResizing = false;
    bool m_fitting = false;
};
