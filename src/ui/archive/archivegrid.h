#pragma once

#include "ui/common/datasetgrid.h"

class BandedHeader;
class QMenu;

// The archive's grid: the dark dataset grid under a banded header, whose columns the dealer
// hides and shows from the header's menu; the visible columns share the grid's width.
class ArchiveGrid : public DatasetGrid {
    Q_OBJECT

public:
    explicit ArchiveGrid(QWidget *parent = nullptr);

    BandedHeader *bandedHeader() const { return m_header; }
    // The header's list of columns, each checked while it is shown.
    QMenu *columnsMenu() const { return m_columnsMenu; }
    void setColumnShown(int column, bool shown);
    // A column moves only among the columns of its own band.
    bool acceptsOrder(const QList<int> &order) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void stretchColumns() override;

private:
    void buildColumnsMenu();
    void keepBands(int column, int oldVisual, int newVisual);
    int bandOf(int column) const;

    BandedHeader *m_header;
    QMenu *m_columnsMenu;
};
