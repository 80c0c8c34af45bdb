#include "datasetgrid.h"

#include "datasettablemodel.h"
#include "griddelegate.h"

#include <QHeaderView>
#include <QScrollBar>

namespace {

constexpr int IndicatorWidth = 10;
// What a header section keeps beside its caption: the sheet's padding and the divider.
constexpr int CaptionPadding = 6;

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
    // A caption wider than its column goes on a second line rather than losing its end.
    horizontalHeader()->setTextElideMode(Qt::ElideNone);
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
    // A column the design does not size gets the grid's default width.
    const auto designWidth = [this](const GridColumn &column) {
        return column.width > 0 ? column.width : horizontalHeader()->defaultSectionSize();
    };
    int designTotal = 0;
    for (const GridColumn &column : columns)
        designTotal += designWidth(column);
    const int available = viewport()->width();
    if (designTotal <= 0 || available <= 0)
        return;
    int used = 0;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        // The last column takes what rounding left over, so the columns fill the grid exactly.
        const int width =
            c + 1 == columns.size() ? available - used : designWidth(columns.at(c)) * available / designTotal;
        setColumnWidth(int(c), width);
        used += width;
    }
    fitHeader();
}

void DatasetGrid::fitHeader() {
    QHeaderView *header = horizontalHeader();
    int lines = 1;
    const QFontMetrics metrics = header->fontMetrics();
    for (int c = 0; c < header->count(); ++c) {
        const QString caption = m_model->headerData(c, Qt::Horizontal).toString();
        if (metrics.horizontalAdvance(caption) + CaptionPadding > header->sectionSize(c))
            lines = 2;
    }
    const int oneLine = header->sizeHint().height();
    header->setFixedHeight(oneLine + (lines - 1) * header->fontMetrics().lineSpacing());
}
