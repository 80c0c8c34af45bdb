/*
 * Paints the home picture anew on every paint event, keeping nothing between calls: a dark
 * vertical gradient fills the whole widget, then a 16:9 area is centred in it and handed to
 * paintArrows and then paintTitle. Both size everything as fractions of that area's height, so the
 * drawing scales with the widget. They share one painter, so each sets its own font and pen before
 * it draws.
 */
#include "homepicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor Gold(0xE0, 0xB8, 0x5A);
const QColor Cream(0xF5, 0xE6, 0xC8);
const QColor Teal(0x4F, 0xB0, 0xA0);

// One arrow: a half-ellipse from start to end, bulging to the given side, with a head at the end.
void paintArc(QPainter &painter, const QRectF &box, int startAngle, const QColor &color, qreal width) {
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree, counter-clockwise: startAngle 15 sweeps from
    // 15° to 165°.
    painter.drawArc(box, startAngle * 16, 150 * 16);

    QPainterPath path;
    // arcMoveTo takes plain degrees and leaves the current position at the arc's end point, where
    // the head goes.
    path.arcMoveTo(box, startAngle + 150);
    const QPointF tip = path.currentPosition();
    // Moving counter-clockwise, the travel direction at the end point lies 90° beyond its angle.
    // The two sides leave the tip 150° either way of it, pointing back along the arc, each 3.2 pen
    // widths long.
    const qreal direction = startAngle + 150 + 90;
    QLineF side(tip, tip + QPointF(width * 3.2, 0));
    side.setAngle(direction + 150);
    QLineF other(tip, tip + QPointF(width * 3.2, 0));
    other.setAngle(direction - 150);
    QPolygonF head({tip, side.p2(), other.p2()});
    // The head is filled without an outline, so the wide round pen does not blunt its point.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(head);
}

} // namespace

HomePicture::HomePicture(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ImgHomePage"));
}

void HomePicture::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient background(rect().topLeft(), rect().bottomLeft());
    background.setColorAt(0, QColor(0x12, 0x12, 0x14));
    background.setColorAt(1, QColor(0x00, 0x00, 0x00));
    painter.fillRect(rect(), background);

    // The drawing keeps a 16:9 shape and is centred in the area.
    QSizeF size(16, 9);
    // For a 1280×752 widget, 16:9 scaled to fit gives 1280×720, so the area starts 16 px down.
    size.scale(QSizeF(width(), height()), Qt::KeepAspectRatio);
    const QRectF area(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);

    paintArrows(painter, area);
    paintTitle(painter, area);
}

void HomePicture::paintArrows(QPainter &painter, const QRectF &area) const {
    // The box is a square, 42% of the area's height, horizontally centred and 12% down. For an
    // area 720 tall: side 302.4, top 86.4, pen about 13.7.
    const qreal side = area.height() * 0.42;
    const QRectF box(area.center().x() - side / 2, area.top() + area.height() * 0.12, side, side);
    const qreal width = qMax<qreal>(2, side / 22);
    // The two arcs start 180° apart, covering 15°–165° and 195°–345°. This leaves a 30° gap on
    // each side for the heads.
    paintArc(painter, box, 15, Gold, width);
    paintArc(painter, box, 195, Teal, width);

    QFont font = painter.font();
    font.setPixelSize(int(side * 0.2));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Cream);
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("SWAP"));
}

void HomePicture::paintTitle(QPainter &painter, const QRectF &area) const {
    QFont font = painter.font();
    font.setBold(false);
    // The title band runs from 62% to 72% of the area's height, with a 12 px floor on the font.
    // The subtitle band follows directly below it.
    font.setPixelSize(qMax(12, int(area.height() * 0.055)));
    painter.setFont(font);
    painter.setPen(Cream);
    const QRectF title(area.left(), area.top() + area.height() * 0.62, area.width(), area.height() * 0.1);
    painter.drawText(title, Qt::AlignCenter, QStringLiteral("Валютная биржа Ардвалия"));

    font.setPixelSize(qMax(10, int(area.height() * 0.032)));
    painter.setFont(font);
    painter.setPen(Gold);
    const QRectF subtitle(area.left(), title.bottom(), area.width(), area.height() * 0.07);
    painter.drawText(subtitle, Qt::AlignCenter, QStringLiteral("Деривативы  ·  валютные свопы"));
}
