/*
 * Paints a fixed 307 by 165 picture of the final-rate formula in italic serif on white. It draws
 * the left side, then one wide fraction line whose numerator and denominator each put "1 +" beside
 * a small fraction. The helper centres each small fraction's texts in 22-pixel boxes just above
 * and below its own line.
 */
#include "formulapicture.h"

#include <QPainter>

namespace {

// A fraction line with its numerator above and denominator below, centred on x.
void drawFraction(QPainter &p, int x, int y, int width, const QString &top, const QString &bottom) {
    const QRect above(x - width / 2, y - 24, width, 22);
    const QRect below(x - width / 2, y + 3, width, 22);
    p.drawText(above, Qt::AlignCenter, top);
    p.drawLine(x - width / 2, y, x + width / 2, y);
    p.drawText(below, Qt::AlignCenter, bottom);
}

} // namespace

FormulaPicture::FormulaPicture(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("imgFormula"));
    setFixedSize(307, 165);
}

void FormulaPicture::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPixelSize(14);
    font.setItalic(true);
    p.setFont(font);

    const int middle = 84;
    p.drawText(QRect(4, middle - 10, 70, 20), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("ИК = БК ×"));
    // The whole fraction: interest of the quote currency over interest of the base currency.
    p.drawLine(76, middle, 302, middle);
    p.drawText(QRect(76, middle - 62, 60, 22), Qt::AlignCenter, QStringLiteral("1 +"));
    // This small fraction's line lies at 84 − 38 = 46, with its numerator in 22..44 and its
    // denominator in 49..71, both above the main line at 84.
    drawFraction(p, 220, middle - 38, 160, QStringLiteral("ПСсум или ин × Д"),
                 QStringLiteral("100 × ДГсум или ин"));
    p.drawText(QRect(76, middle + 40, 60, 22), Qt::AlignCenter, QStringLiteral("1 +"));
    drawFraction(p, 220, middle + 52, 160, QStringLiteral("ПСин × Д"), QStringLiteral("100 × ДГин"));
}
