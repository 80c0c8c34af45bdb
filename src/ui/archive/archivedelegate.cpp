/*
 * Cells of band 0 get the grid's content brush after the base delegate has set their style, which
 * overrides the alternating background there.
 */
#include "archivedelegate.h"

#include "archivecolumns.h"
#include "ui/common/gridpalette.h"

void ArchiveDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
    GridDelegate::initStyleOption(option, index);
    if (ArchiveColumns::bandOf(index.column()) == 0)
        option->backgroundBrush = GridPalette::Content;
}
