#include "datasetgrid.h"

#include "datasettablemodel.h"
#include "griddelegate.h"

#include <QHeaderView>
#include <QScrollBar>

namespace {

// The width the design gives a column it does not size.
constexpr int DefaultColumnWidth = 64;
constexpr int IndicatorWidth = 10;

} // namespace

DatasetGrid::DatasetGrid(QWidget *parent)
    : QTableView(parent) {
    setProperty("darkGrid", true);
    setItemDelegate(new GridDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    setShowGrid(false);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(8);
    verticalHeader()->setFixedWidth(IndicatorWidth);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(18);
    verticalHeader()->setHighlightSections(false);
}

void DatasetGrid::setDatasetModel(DatasetTableModel *model) {
    m_model = model;
    setModel(model);
    stretchColumns();
}

int DatasetGrid::currentRow() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void DatasetGrid::setCurrentRow(int row) {
    if (!m_model || row == currentRow())
        return;
    if (row < 0 || row >= m_model->rowCount()) {
        selectionModel()->clearCurrentIndex();
        clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void DatasetGrid::resizeEvent(QResizeEvent *event) {
    QTableView::resizeEvent(event);
    stretchColumns();
}

void DatasetGrid::stretchColumns() {
    if (!m_model)
        return;
    const QList<GridColumn> &columns = m_model->columns();
    int designTotal = 0;
    for (const GridColumn &column : columns)
        designTotal += column.width > 0 ? column.width : DefaultColumnWidth;
    const int available = viewport()->width();
    if (designTotal <= 0 || available <= 0)
        return;
    int used = 0;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const int design = columns.at(c).width > 0 ? columns.at(c).width : DefaultColumnWidth;
        // The last column takes what rounding left over, so the columns fill the grid exactly.
        const int width = c + 1 == columns.size() ? available - used : design * available / designTotal;
        setColumnWidth(int(c), width);
        used += width;
    }
}
