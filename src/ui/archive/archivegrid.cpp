#include "archivegrid.h"

#include "archivecolumns.h"
#include "archivedelegate.h"
#include "bandedheader.h"
#include "ui/common/datasettablemodel.h"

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
    const QList<GridColumn> columns = ArchiveColumns::columns();
    QList<int> fieldNamed;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        if (columns.at(c).caption == columns.at(c).field)
            fieldNamed << int(c);
    }
    m_header->setLeftCaptions(fieldNamed);
    buildColumnsMenu();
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
    m_columnsMenu->actions().at(column)->setChecked(shown);
    stretchVisibleColumns();
    m_header->viewport()->update();
}

void ArchiveGrid::resizeEvent(QResizeEvent *event) {
    DatasetGrid::resizeEvent(event);
    stretchVisibleColumns();
}

void ArchiveGrid::stretchVisibleColumns() {
    if (!datasetModel())
        return;
    const QList<GridColumn> &columns = datasetModel()->columns();
    int designTotal = 0;
    int lastVisible = -1;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        if (isColumnHidden(int(c)))
            continue;
        designTotal += columns.at(c).width > 0 ? columns.at(c).width : DefaultColumnWidth;
        lastVisible = int(c);
    }
    const int available = viewport()->width();
    if (designTotal <= 0 || available <= 0)
        return;
    int used = 0;
    for (int c = 0; c <= lastVisible; ++c) {
        if (isColumnHidden(c))
            continue;
        const int design = columns.at(c).width > 0 ? columns.at(c).width : DefaultColumnWidth;
        const int width = c == lastVisible ? available - used : design * available / designTotal;
        setColumnWidth(c, width);
        used += width;
    }
}

void ArchiveGrid::paintEvent(QPaintEvent *event) {
    DatasetGrid::paintEvent(event);
    if (datasetModel() && datasetModel()->rowCount() > 0)
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(viewport()->rect().adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop, NoData);
}
