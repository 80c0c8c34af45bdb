/*
 * Paints a certificate onto a paged device, measuring everything in millimetres from the corner of
 * the printable area. print opens a QPainter on a printer or PDF writer, turns the device
 * resolution into pixels per millimetre and hands over to paint. paint draws the title and table
 * header on the first page only, then one two-row band per deal, and breaks to a new page through
 * the caller's callback when the next band would reach the footer. Canvas does every
 * millimetre-to-pixel conversion, and beginPage sets the font and pen again at the top of each
 * page.
 */
#include "certificatepainter.h"

#include "core/displayformat.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace {

// Heights and offsets of the layout, in millimetres from the top of the printable area.
constexpr double LineOffsets[] = {1.0, 6.4, 12.7};
// With HeaderTop 33.3 and HeaderHeight 23.0, the header ends at 56.3, just above the first deal
// band at TitleBand 56.5.
constexpr double DealerLineTop = 25.9;
constexpr double TextLineHeight = 4.0;
constexpr double HeaderTop = 33.3;
constexpr double HeaderHeight = 23.0;
constexpr double GroupRule = 7.0;
constexpr double TitleBand = 56.5;
constexpr double DealRow = 5.0;
// Each deal takes two rows: the instrument row, then the row of column values.
constexpr double DealBand = 2 * DealRow;
constexpr double FooterBand = 10.0;
// A4 landscape is 210 mm high; the 10 mm top and bottom margins from setUpPage leave 190 mm, so
// the footer band starts at 180.
constexpr double PrintableHeight = 210.0 - 2 * 10.0;
constexpr double LineWidth = 0.2;
constexpr double Padding = 1.0;
// Columns whose left border runs the whole header height (0-based); the others start at the rule.
constexpr int FullBorders[] = {1, 2, 3, 4, 7};
// Captions of columns from this one on sit below the group rule, and the first group caption spans
// from here to SecondPartColumn's edge.
constexpr int FirstPartColumn = 4;
// The second group caption spans from this edge to the table's width; this column's values are
// also centred in the deal row.
constexpr int SecondPartColumn = 7;
// The default format passed to FormatFloat for every sum, commission and income cell.
const QString Amount = QStringLiteral("%2.2n");
// A settlement document shows a rate with the decimals it has (EUR/USD's four), a UZS rate as
// an amount.
const QString Rate = QStringLiteral(",0.00##;-,0.00##");

// A null database value gives an empty cell instead of a formatted zero.
QString number(const DbValue &value, const QString &format = Amount) {
    return value.isNull() ? QString() : FormatFloat(format, value.toDouble());
}

} // namespace

// Holds the painter, the device-pixel origin of the printable area and the scale k. For example,
// at 300 dpi k is about 11.81, so rect(10, 5, 20, 4) from origin (0, 0) becomes (118.1, 59.1,
// 236.2, 47.2) pixels.
struct CertificatePainter::Canvas {
    QPainter &painter;
    QPointF origin;
    double k; // device pixels per millimetre

    QRectF rect(double x, double y, double w, double h) const {
        return QRectF(origin.x() + x * k, origin.y() + y * k, w * k, h * k);
    }
    // Takes a rectangle that rect has already converted to pixels.
    void text(const QRectF &r, int flags, const QString &s) const { painter.drawText(r, flags, s); }
    void line(double x1, double y1, double x2, double y2) const {
        painter.drawLine(QPointF(origin.x() + x1 * k, origin.y() + y1 * k),
                         QPointF(origin.x() + x2 * k, origin.y() + y2 * k));
    }
    void frame(double x, double y, double w, double h) const { painter.drawRect(rect(x, y, w, h)); }
};

// Keeps references only, so layout and data must outlive the painter.
CertificatePainter::CertificatePainter(const CertificateTemplate &layout, const CertificateData &data)
    : m_layout(layout)
    , m_data(data) {}

// A4 landscape is 297 by 210 mm; with 10 mm margins the printable area is 277 by 190 mm, which the
// title, footer and PrintableHeight rely on.
void CertificatePainter::setUpPage(QPagedPaintDevice &device) {
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                     QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
}

bool CertificatePainter::print(QPrinter *printer) const {
    return print(*printer, printer->resolution());
}

bool CertificatePainter::print(QPdfWriter *pdf) const {
    return print(*pdf, pdf->resolution());
}

// painter.end() is evaluated before painted in the return, so the device is closed even when
// painting stopped at a failed page break.
bool CertificatePainter::print(QPagedPaintDevice &device, int resolution) const {
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // There are 25.4 mm per inch, so 600 dpi gives about 23.62 pixels per millimetre.
    const double pxPerMm = resolution / 25.4;
    const QRectF area = device.pageLayout().paintRectPixels(resolution);
    // The painter of a paged device starts at the printable area's corner.
    const bool painted =
        paint(painter, QRectF(QPointF(0, 0), area.size()), pxPerMm, [&device] { return device.newPage(); });
    return painter.end() && painted;
}

// The title and header are drawn once. Worked numbers: on the first page deals start at 56.5 and
// fit while top + 10 <= 180, giving 12 deals (the last at 166.5). On later pages they start at 0
// and 18 fit (0 through 170).
bool CertificatePainter::paint(QPainter &painter, const QRectF &area, double pxPerMm,
                               const std::function<bool()> &nextPage) const {
    Canvas canvas{painter, area.topLeft(), pxPerMm};
    beginPage(canvas);
    paintTitle(canvas);
    paintTableHeader(canvas, HeaderTop);
    double top = TitleBand;
    for (const CertificateData::Deal &deal : m_data.deals) {
        // A band ending exactly at the footer's top still fits, because the test is strict.
        if (top + DealBand > PrintableHeight - FooterBand) {
            // The footer is drawn before the page is ended, so every finished page carries it.
            paintFooter(canvas);
            if (!nextPage())
                return false;
            // Font and pen are applied again on the new page before anything is drawn on it.
            beginPage(canvas);
            // Later pages have no title or header; their deals start at the top of the printable
            // area.
            top = 0;
        }
        paintDeal(canvas, top, deal);
        top += DealBand;
    }
    paintFooter(canvas);
    return true;
}

// An 8 pt serif font, with a second family to fall back on. The 0.2 mm pen is converted to pixels,
// and with no brush, frame draws outlines only.
void CertificatePainter::beginPage(Canvas &canvas) const {
    QFont font;
    font.setFamilies({QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")});
    font.setPointSizeF(8);
    canvas.painter.setFont(font);
    canvas.painter.setPen(QPen(Qt::black, LineWidth * canvas.k));
    canvas.painter.setBrush(Qt::NoBrush);
}

// The deal number and trading day come from the first deal. With no deals, both are empty and the
// third line reads only the year suffix. The width of 277 mm is the full printable width.
void CertificatePainter::paintTitle(Canvas &canvas) const {
    const double width = 277.0;
    const CertificateData::Deal *deal = m_data.deals.isEmpty() ? nullptr : &m_data.deals.first();
    const QString dealNumber = deal ? deal->number.toText() : QString();
    const QString day = deal ? deal->tradingDay.toText() : QString();
    const QString lines[] = {m_layout.exchangeName,
                             m_layout.title + (m_layout.numbered ? dealNumber : QString()),
                             day + QStringLiteral("г")};
    // Three centred lines, each 4 mm high, at offsets 1.0, 6.4 and 12.7 mm.
    for (int i = 0; i < 3; ++i)
        canvas.text(canvas.rect(0, LineOffsets[i], width, TextLineHeight), Qt::AlignHCenter | Qt::AlignTop,
                    lines[i]);
    canvas.text(canvas.rect(0, DealerLineTop, width, TextLineHeight), Qt::AlignLeft | Qt::AlignTop,
                m_layout.dealerCaption + m_data.dealerName);
}

// The header is drawn in this order: an outer frame, the group rule 7 mm down from
// FirstPartColumn's edge to the right end, the column borders, the two group captions, then each
// column caption. Captions of columns 0–3 fill the whole height; later ones sit below the rule.
void CertificatePainter::paintTableHeader(Canvas &canvas, double top) const {
    const QList<double> &edges = m_layout.edges;
    const double width = m_layout.width();
    canvas.frame(0, top, width, HeaderHeight);
    canvas.line(edges[FirstPartColumn], top + GroupRule, width, top + GroupRule);
    // edges must hold columnCount + 1 values, since both edges[column] and edges[column + 1] are
    // read.
    for (int column = 1; column < m_layout.columnCount(); ++column) {
        const bool full =
            std::find(std::begin(FullBorders), std::end(FullBorders), column) != std::end(FullBorders);
        canvas.line(edges[column], top + (full ? 0 : GroupRule), edges[column], top + HeaderHeight);
    }
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    canvas.text(
        canvas.rect(edges[FirstPartColumn], top, edges[SecondPartColumn] - edges[FirstPartColumn], GroupRule),
        flags, m_layout.firstPartCaption);
    canvas.text(canvas.rect(edges[SecondPartColumn], top, width - edges[SecondPartColumn], GroupRule), flags,
                m_layout.secondPartCaption);
    for (int column = 0; column < m_layout.columnCount(); ++column) {
        const double captionTop = column < FirstPartColumn ? top : top + GroupRule;
        const QRectF cell =
            canvas.rect(edges[column] + Padding / 2, captionTop, edges[column + 1] - edges[column] - Padding,
                        top + HeaderHeight - captionTop);
        // QStringList::value gives an empty string when the template has fewer captions than
        // columns.
        canvas.text(cell, flags, m_layout.captions.value(column));
    }
}

// Indexes match the columns. Index 3 stays empty because paintDirection draws it, and income is
// appended only when showIncome is set, giving 9 or 10 entries to match the shown templates'
// column counts.
QStringList CertificatePainter::values(const CertificateData::Deal &deal) const {
    QStringList v{deal.number.toText(),          number(deal.baseRate, Rate),
                  number(deal.swapPoints, Rate), QString(),
                  number(deal.amount),           number(deal.firstSum),
                  number(deal.commission),       deal.secondValueDate.toText(),
                  number(deal.secondSum)};
    if (m_layout.showIncome)
        v << number(deal.income);
    return v;
}

// The first row frames the full width and shows the instrument caption and name. The second frames
// the value cells, each inset 1 mm on each side.
void CertificatePainter::paintDeal(Canvas &canvas, double top, const CertificateData::Deal &deal) const {
    const QList<double> &edges = m_layout.edges;
    const double width = m_layout.width();
    canvas.frame(0, top, width, DealRow);
    canvas.text(canvas.rect(Padding, top, width - 2 * Padding, DealRow), Qt::AlignLeft | Qt::AlignVCenter,
                m_layout.instrumentCaption + deal.instrument);
    const double row = top + DealRow;
    canvas.frame(0, row, width, DealRow);
    const QStringList texts = values(deal);
    for (int column = 0; column < m_layout.columnCount(); ++column) {
        // Column 0 needs no line of its own because the row frame already draws its left border.
        if (column > 0)
            canvas.line(edges[column], row, edges[column], row + DealRow);
        const QRectF cell = canvas.rect(edges[column] + Padding, row,
                                        edges[column + 1] - edges[column] - 2 * Padding, DealRow);
        if (column == 3) {
            paintDirection(canvas, cell, deal);
            continue;
        }
        // The deal number and value date are centred; the other columns are numbers and sit at the
        // right.
        const bool centred = column == 0 || column == SecondPartColumn;
        canvas.text(cell, (centred ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter, texts.at(column));
    }
}

// The cell is split at its centre. The first direction goes left-aligned in the left half, the
// slash is centred in the whole cell, and the second direction starts 1 mm right of the centre;
// cell is already in pixels, hence canvas.k * Padding.
void CertificatePainter::paintDirection(Canvas &canvas, const QRectF &cell,
                                        const CertificateData::Deal &deal) const {
    QRectF first = cell;
    first.setRight(cell.center().x());
    QRectF second = cell;
    second.setLeft(cell.center().x());
    const int flags = Qt::AlignLeft | Qt::AlignVCenter;
    canvas.text(first, flags, deal.firstDirection);
    canvas.text(cell, Qt::AlignCenter, QStringLiteral("/"));
    second.adjust(canvas.k * Padding, 0, 0, 0);
    canvas.text(second, flags, deal.secondDirection);
}

// Footer lines start at 180 mm and are 4 mm apart, so the 10 mm band holds two of them; an empty
// footer draws nothing.
void CertificatePainter::paintFooter(Canvas &canvas) const {
    const double top = PrintableHeight - FooterBand;
    for (qsizetype i = 0; i < m_layout.footer.size(); ++i)
        canvas.text(canvas.rect(0, top + i * TextLineHeight, 277.0, TextLineHeight),
                    Qt::AlignLeft | Qt::AlignTop, m_layout.footer.at(i));
}
