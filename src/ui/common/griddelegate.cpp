#include "griddelegate.h"

// Copies the model's foreground brush into the highlighted-text colour; a cell without a brush
// gives no convertible variant and keeps the style's colour.
void GridDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant foreground = index.data(Qt::ForegroundRole);
    if (foreground.canConvert<QBrush>())
        option->palette.setBrush(QPalette::HighlightedText, foreground.value<QBrush>());
}
