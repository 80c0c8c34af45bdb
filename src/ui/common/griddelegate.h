#pragma once

#include <QStyledItemDelegate>

// Draws the cells of the dark grids. A row the model colours (the participant's own orders)
// keeps its colour when it is the selected row, where the style would use the selection's.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
