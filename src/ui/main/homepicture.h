#pragma once

#include <QWidget>

// The picture the content area shows while no page is open: the exchange's name over a
// pair of swap arrows on a dark background, drawn to fit whatever size the area has.
class HomePicture : public QWidget {
    Q_OBJECT

public:
    explicit HomePicture(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintArrows(QPainter &painter, const QRectF &area) const;
    void paintTitle(QPainter &painter, const QRectF &area) const;
};
