/*
 * Shows the deal archive under a banded header. Right-clicking the header opens a checkable menu
 * with one item per column; toggling an item goes through setColumnShown, which hides or shows the
 * column and reshares the width. Bands share the width in their design proportions, and each
 * band's visible columns share that band's part. A column moved out of its band is moved back.
 * When there is no model or no row, a notice is painted over the empty viewport.
 */
#include "archivegrid.h"

#include "archivecolumns.h"
#include "archivedelegate.h"
#include "bandedheader.h"
#include "ui/common/datasettablemodel.h"

#include <QHeaderView>
#include <QMenu>
#include <QPainter>

namespace {

constexpr int DefaultColumnWidth = 64;
const QString NoData = QStringLiteral("Нет данных");

} // namespace

ArchiveGrid::ArchiveGrid(QWidget *parent)
    : DatasetGrid(parent)
    , m_header(new BandedHeader(ArchiveColumns::bands(), this))
    , m_columnsMenu(new QMenu(this)) {
    setObjectName(QStringLiteral("cxGrid1"));
    setItemDelegate(new ArchiveDelegate(this));
    setHorizontalHeader(m_header);
    m_header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_header, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_columnsMenu->popup(m_header->mapToGlobal(at)); });
    // Columns whose caption equals their field name, here DE_SBANK and DE_BBANK, get left-aligned
    // captions.
    const QList<GridColumn> columns = ArchiveColumns::columns();
    QList<int> fieldNamed;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        if (columns.at(c).caption == columns.at(c).field)
            fieldNamed << int(c);
    }
    m_header->setLeftCaptions(fieldNamed);
    // Menu item c matches logical column c, because both come from the same static column list.
    buildColumnsMenu();
    // sectionMoved arrives after the move has happened, so keepBands can only undo it, not prevent
    // it.
    connect(m_header, &QHeaderView::sectionMoved, this, &ArchiveGrid::keepBands);
}

// Bands start at their design places, so the same test works on a visual place: bandOf(visual) is
// the band that owns that place.
int ArchiveGrid::bandOf(int column) const {
    const QList<ArchiveColumns::Band> &bands = m_header->bands();
    for (qsizetype b = 0; b < bands.size(); ++b) {
        if (column >= bands.at(b).firstColumn && column < bands.at(b).firstColumn + bands.at(b).columnCount)
            return int(b);
    }
    return -1;
}

// Bands keep their places, so a column stays at a place of its own band.
bool ArchiveGrid::acceptsOrder(const QList<int> &order) const {
    if (!DatasetGrid::acceptsOrder(order))
        return false;
    for (int visual = 0; visual < int(order.size()); ++visual) {
        // Moving column 7 to place 6 puts a band-1 column at a band-0 place, so the order is
        // refused.
        if (bandOf(order.at(visual)) != bandOf(visual))
            return false;
    }
    return true;
}

// A caption under another band's title would read as part of it.
void ArchiveGrid::keepBands(int, int oldVisual, int newVisual) {
    // Moving the section back emits sectionMoved again, but the restored order passes, so the undo
    // stops there.
    if (!acceptsOrder(columnOrder()))
        m_header->moveSection(newVisual, oldVisual);
}

void ArchiveGrid::buildColumnsMenu() {
    const QList<GridColumn> columns = ArchiveColumns::columns();
    for (qsizetype c = 0; c < columns.size(); ++c) {
        QAction *item = m_columnsMenu->addAction(columns.at(c).caption);
        item->setCheckable(true);
        item->setChecked(true);
        connect(item, &QAction::toggled, this, [this, c](bool shown) { setColumnShown(int(c), shown); });
    }
}

void ArchiveGrid::setColumnShown(int column, bool shown) {
    setColumnHidden(column, !shown);
    // When restoring, setChecked emits toggled, which calls this method again with the same value;
    // that second call finds the item already checked correctly and ends the repeat.
    m_columnsMenu->actions().at(column)->setChecked(shown);
    stretchColumns();
    m_header->viewport()->update();
}

void ArchiveGrid::stretchColumns() {
    if (!datasetModel())
        return;
    // Bands share the width in their design proportions, and each band's visible columns share
    // its part in theirs.
    const QList<GridColumn> &columns = datasetModel()->columns();
    const auto design = [&columns](int c) {
        return columns.at(c).width > 0 ? columns.at(c).width : DefaultColumnWidth;
    };
    const QList<ArchiveColumns::Band> bands = ArchiveColumns::bands();
    QList<int> bandDesign;
    int bandsTotal = 0;
    for (const ArchiveColumns::Band &band : bands) {
        int visible = 0;
        for (int c = band.firstColumn; c < band.firstColumn + band.columnCount; ++c)
            visible += isColumnHidden(c) ? 0 : design(c);
        bandDesign << visible;
        bandsTotal += visible > 0 ? band.width : 0;
    }
    if (bandsTotal <= 0)
        return;
    QList<double> shares(columns.size(), 0.0);
    for (qsizetype b = 0; b < bands.size(); ++b) {
        const ArchiveColumns::Band &band = bands.at(b);
        for (int c = band.firstColumn; c < band.firstColumn + band.columnCount; ++c) {
            if (!isColumnHidden(c))
                shares[c] = double(band.width) / bandsTotal * design(c) / bandDesign.at(b);
        }
    }
    fitColumns(shares);
}

void ArchiveGrid::paintEvent(QPaintEvent *event) {
    DatasetGrid::paintEvent(event);
    // The normal painting runs first; the notice is drawn only when there is no model or no row, 8
    // pixels below the top and centred.
    if (datasetModel() && datasetModel()->rowCount() > 0)
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(viewport()->rect().adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop, NoData);
}
