/*
 * Draws a horizontal header in two rows. Each section draws its caption below a strip as tall as
 * one text line plus padding. After the sections are painted, each band's caption is drawn in that
 * strip across the span of its visible columns. The bands are copied once at construction, and the
 * grid supplies the left-caption list.
 */
#include "bandedheader.h"

#include <QPainter>
#include <QStyleOptionHeader>

namespace {

// Captions of the design run to three lines in a 100-pixel column.
constexpr int CaptionLines = 3;

} // namespace

BandedHeader::BandedHeader(const QList<ArchiveColumns::Band> &bands, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
    , m_bands(bands) {
    setHighlightSections(false);
    // A minimum of 8 pixels lets stretching make narrow columns smaller than Qt's default minimum.
    setMinimumSectionSize(8);
    setDefaultAlignment(Qt::Alignment::fromInt(Qt::AlignCenter | Qt::TextWordWrap));
}

void BandedHeader::setLeftCaptions(const QList<int> &columns) {
    m_leftCaptions = columns;
    viewport()->update();
}

int BandedHeader::bandHeight() const {
    return fontMetrics().height() + 6;
}

QSize BandedHeader::sizeHint() const {
    QSize hint = QHeaderView::sizeHint();
    // With a 16-pixel font this gives 22 + 3 × 16 + 6 = 76 pixels.
    hint.setHeight(bandHeight() + CaptionLines * fontMetrics().height() + 6);
    return hint;
}

QRect BandedHeader::bandRect(int band) const {
    const ArchiveColumns::Band &b = m_bands.at(band);
    int left = -1;
    int right = -1;
    for (int column = b.firstColumn; column < b.firstColumn + b.columnCount; ++column) {
        // Hidden columns are skipped, and so are indices past count(), since the header may have
        // fewer sections than the band list names before a model is set.
        if (column >= count() || isSectionHidden(column))
            continue;
        const int x = sectionViewportPosition(column);
        // The band spans the least and greatest positions of its visible columns, so a column
        // moved within its band still falls inside the span. Viewport positions make the bands
        // scroll with the sections.
        if (left < 0 || x < left)
            left = x;
        right = std::max(right, x + sectionSize(column));
    }
    if (left < 0)
        return {};
    return QRect(left, 0, right - left, bandHeight());
}

void BandedHeader::paintEvent(QPaintEvent *event) {
    // Bands are painted after the sections, into the strip that paintSection leaves empty.
    QHeaderView::paintEvent(event);
    QPainter painter(viewport());
    for (int band = 0; band < m_bands.size(); ++band)
        paintBand(painter, band);
}

void BandedHeader::paintBand(QPainter &painter, int band) const {
    const QRect rect = bandRect(band);
    if (rect.isEmpty())
        return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = band;
    option.text = m_bands.at(band).caption;
    option.textAlignment = Qt::AlignCenter;
    option.position = QStyleOptionHeader::Middle;
    style()->drawControl(QStyle::CE_Header, &option, &painter, this);
}

void BandedHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const {
    if (!rect.isValid())
        return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    // Moving the rect's top down by the band height leaves the strip above free for paintBand.
    option.rect = rect.adjusted(0, bandHeight(), 0, 0);
    const int place =
        m_leftCaptions.contains(logicalIndex) ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
    option.textAlignment = Qt::Alignment::fromInt(place | Qt::TextWordWrap);
    // No sort arrow is drawn under the bands.
    option.sortIndicator = QStyleOptionHeader::None;
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
}
