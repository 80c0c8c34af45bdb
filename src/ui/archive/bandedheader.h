#pragma once

#include "archivecolumns.h"

#include <QHeaderView>
#include <QList>

// A horizontal header of two rows: the bands on top, each as wide as its visible columns, and
// the column captions beneath, wrapped to the column's width.
class BandedHeader : public QHeaderView {
    Q_OBJECT

public:
    explicit BandedHeader(const QList<ArchiveColumns::Band> &bands, QWidget *parent = nullptr);

    const QList<ArchiveColumns::Band> &bands() const { return m_bands; }
    // Where a band is drawn in the header's viewport; empty when all its columns are hidden.
    QRect bandRect(int band) const;
    // Columns whose caption sits at the left instead of the centre.
    void setLeftCaptions(const QList<int> &columns);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    int bandHeight() const;
    void paintBand(QPainter &painter, int band) const;

    QList<ArchiveColumns::Band> m_bands;
    QList<int> m_leftCaptions;
};
