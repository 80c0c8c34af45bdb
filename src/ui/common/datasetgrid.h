#pragma once

#include <QTableView>

class DatasetTableModel;

// A read-only grid of the dark scheme over a dataset model: rows selected whole, alternating
// row colours, a narrow row indicator, and columns that share the grid's width in proportion
// to their design widths.
class DatasetGrid : public QTableView {
    Q_OBJECT

public:
    explicit DatasetGrid(QWidget *parent = nullptr);

    void setDatasetModel(DatasetTableModel *model);
    DatasetTableModel *datasetModel() const { return m_model; }

    // The current row, -1 when there is none; setting it does not scroll a visible row.
    int currentRow() const;
    void setCurrentRow(int row);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void stretchColumns();
    // The header grows to two lines while a caption is wider than its column.
    void fitHeader();

    DatasetTableModel *m_model = nullptr;
};
