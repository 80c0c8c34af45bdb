#pragma once

#include "ui/common/griddelegate.h"

// The archive's cells: those of the first band keep the grid's base content colour on every
// row, where the other bands alternate.
class ArchiveDelegate : public GridDelegate {
    Q_OBJECT

public:
    using GridDelegate::GridDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
