#include "datasetgrid.h"

#include "datasettablemodel.h"
#include "griddelegate.h"

#include <QEvent>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace {

constexpr int IndicatorWidth = 10;
// What a header section keeps beside its caption: the sheet's padding and the divider.
constexpr int CaptionPadding = 6;
// Rows measured besides each column's widest value.
constexpr int SampleRows = 32;

} // namespace

DatasetGrid::DatasetGrid(QWidget *parent)
    : QTableView(parent) {
    setProperty("darkGrid", true);
    setItemDelegate(new GridDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are picked whole: Tab stepping from cell to cell showed nothing and kept the keyboard
    // in the grid. The arrows move between rows; Tab goes on to the next control.
    setTabKeyNavigation(false);
    setAlternatingRowColors(true);
    setShowGrid(false);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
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
    // New figures may be wider than the old ones.
    connect(model, &QAbstractItemModel::modelReset, this, &DatasetGrid::refitLater);
    connect(model, &QAbstractItemModel::layoutChanged, this, &DatasetGrid::refitLater);
    connect(model, &QAbstractItemModel::rowsInserted, this, &DatasetGrid::refitLater);
    connect(model, &QAbstractItemModel::dataChanged, this, &DatasetGrid::refitLater);
    stretchColumns();
    // Watched here rather than when built: a grid of another design brings its own header.
    QHeaderView *header = horizontalHeader();
    header->setSectionsMovable(true);
    header->viewport()->removeEventFilter(this);
    header->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this, &DatasetGrid::columnResized, Qt::UniqueConnection);
}

bool DatasetGrid::eventFilter(QObject *watched, QEvent *event) {
    if (watched == horizontalHeader()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            m_dealerResizing = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            m_dealerResizing = false;
    }
    return QTableView::eventFilter(watched, event);
}

// The fit, a style or a hidden column resize sections too; only what the dealer's hand does is
// kept as the dealer's width. A refresh may fit the grid while the hand is still on the header.
void DatasetGrid::columnResized(int column, int oldWidth, int newWidth) {
    if (!m_dealerResizing || m_fitting || oldWidth <= 0 || newWidth <= 0 || isColumnHidden(column))
        return;
    m_pinned[column] = newWidth;
}

void DatasetGrid::setPinnedWidths(const QMap<int, int> &widths) {
    m_pinned = widths;
    stretchColumns();
}

bool DatasetGrid::acceptsOrder(const QList<int> &order) const {
    return m_model && order.size() == m_model->columnCount();
}

QList<int> DatasetGrid::columnOrder() const {
    QList<int> order;
    for (int visual = 0; visual < horizontalHeader()->count(); ++visual)
        order << horizontalHeader()->logicalIndex(visual);
    return order;
}

// A refresh sends many signals; the widths follow once, after it, and only when the widest
// figures changed: a refresh of a few changed rows costs no sizing at all.
void DatasetGrid::refitLater() {
    if (m_refitPending)
        return;
    m_refitPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_refitPending = false;
            if (widestTexts() != m_fittedTexts)
                stretchColumns();
        },
        Qt::QueuedConnection);
}

QStringList DatasetGrid::widestTexts() const {
    QStringList texts;
    for (int c = 0; m_model && c < m_model->columnCount(); ++c)
        texts << m_model->widestText(c);
    return texts;
}

// Measured on the model's texts rather than by the delegate's size hints: asking those of
// every row made a large grid's load several times slower than reading its rows. The widest
// value of each column decides; the first rows are measured as well, for texts whose letters
// are wider than a longer text's.
int DatasetGrid::figuresNeed(int column) const {
    const int rows = m_model->rowCount();
    if (rows == 0)
        return 0;
    const QFontMetrics metrics = fontMetrics();
    int widest = metrics.horizontalAdvance(m_model->widestText(column));
    for (int row = 0; row < std::min(rows, SampleRows); ++row)
        widest = std::max(widest, metrics.horizontalAdvance(m_model->index(row, column).data().toString()));
    // What the delegate keeps beside a cell's text (the focus frame's margins, the style sheet's
    // padding), told by its hint for one cell.
    const QModelIndex first = m_model->index(0, column);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int padding = std::max(2 * margin, sizeHintForIndex(first).width() -
                                                 metrics.horizontalAdvance(first.data().toString()));
    // The delegate lays its text out in fractions of a pixel, the metrics round each text whole:
    // one pixel more keeps another text's rounding from cutting it.
    return widest + padding + 1;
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
    // A column the design does not size gets the grid's default width.
    QList<double> shares;
    for (const GridColumn &column : m_model->columns())
        shares << (column.width > 0 ? column.width : horizontalHeader()->defaultSectionSize());
    fitColumns(shares);
}

void DatasetGrid::fitColumns(const QList<double> &designShares) {
    int available = viewport()->width();
    if (!m_model || available <= 0 || designShares.size() != m_model->columnCount())
        return;
    const QScopedValueRollback fitting(m_fitting, true);
    // A pinned column takes its own width off the top and shares in nothing.
    QList<double> shares = designShares;
    for (auto pinned = m_pinned.cbegin(); pinned != m_pinned.cend(); ++pinned) {
        if (pinned.key() < 0 || pinned.key() >= shares.size() || shares.at(pinned.key()) <= 0)
            continue;
        shares[pinned.key()] = 0;
        available -= pinned.value();
        setColumnWidth(pinned.key(), pinned.value());
    }
    QList<int> need(shares.size(), 0);
    QList<bool> atNeed(shares.size(), false);
    int lastShown = -1;
    m_fittedTexts = widestTexts();
    for (int c = 0; c < int(shares.size()); ++c) {
        if (shares.at(c) <= 0)
            continue;
        need[c] = std::max(figuresNeed(c), captionNeed(c));
        lastShown = c;
    }
    if (lastShown < 0) {
        fitHeader();
        return;
    }
    // Columns whose share is narrower than their figures take what they need; the rest share
    // what is left, until no share falls short of its need.
    int left = available;
    double shareLeft = 0;
    for (bool settled = false; !settled;) {
        settled = true;
        left = available;
        shareLeft = 0;
        for (int c = 0; c < int(shares.size()); ++c) {
            if (atNeed.at(c))
                left -= need.at(c);
            else if (shares.at(c) > 0)
                shareLeft += shares.at(c);
        }
        for (int c = 0; c < int(shares.size()); ++c) {
            if (shares.at(c) > 0 && !atNeed.at(c) &&
                shares.at(c) * std::max(left, 0) / shareLeft < need.at(c)) {
                atNeed[c] = true;
                settled = false;
            }
        }
        if (shareLeft <= 0)
            break;
    }
    int used = 0;
    for (int c = 0; c < int(shares.size()); ++c) {
        if (shares.at(c) <= 0)
            continue;
        int width = atNeed.at(c) ? need.at(c) : int(shares.at(c) * std::max(left, 0) / shareLeft);
        width = std::max(width, horizontalHeader()->minimumSectionSize());
        // The last column takes what rounding left over, so the columns fill the grid exactly.
        if (c == lastShown)
            width = std::max(width, available - used);
        setColumnWidth(c, width);
        used += width;
    }
    fitHeader();
}

int DatasetGrid::captionNeed(int column) const {
    const QFontMetrics metrics = horizontalHeader()->fontMetrics();
    int widest = 0;
    const QString caption = m_model->headerData(column, Qt::Horizontal).toString();
    for (const QString &word : caption.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return widest + CaptionPadding;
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
