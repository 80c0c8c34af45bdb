/*
 * Keeps the archive window's settings in the dealer's section: the hidden column names as one
 * comma-joined line, the grid layout that GridLayoutMemory captures, and the one-day flag. restore
 * applies the hidden columns before the layout and then the flag. save writes all three and
 * reports whether the section could be saved.
 */
#include "archivememory.h"

#include "archivegrid.h"
#include "tfrmbitim.h"
#include "ui/common/datasettablemodel.h"
#include "ui/common/gridlayoutmemory.h"

#include <QCheckBox>

namespace {

using Key = TDealerSection::Key;
const QChar NameSeparator = u',';

void restoreHidden(ArchiveGrid &grid, const QString &line) {
    // Empty parts are dropped, so a stored ",," gives no names and shows every column.
    const QStringList names = line.split(NameSeparator, Qt::SkipEmptyParts);
    const QList<int> hidden = GridLayoutMemory::columnsNamed(grid, names);
    // A list with a name the grid does not know is someone else's: all of it is left alone.
    if (hidden.size() != names.size())
        return;
    // Every column is set, so a column that was hidden before and is not in the list is shown
    // again.
    for (int column = 0; column < grid.datasetModel()->columnCount(); ++column)
        grid.setColumnShown(column, !hidden.contains(column));
}

QString hiddenNames(const ArchiveGrid &grid) {
    const QStringList names = GridLayoutMemory::columnNames(grid.datasetModel()->columns());
    QStringList hidden;
    for (int column = 0; column < int(names.size()); ++column) {
        if (grid.isColumnHidden(column))
            hidden << names.at(column);
    }
    return hidden.join(NameSeparator);
}

} // namespace

void ArchiveMemory::restore(TFrmBitim &archive, const TDealerSection &section) {
    if (!section.isValid())
        return;
    const QString hidden = section.text(Key::ArchiveHidden);
    // Empty stored text leaves the current visibility as it is.
    if (!hidden.isEmpty())
        restoreHidden(*archive.cxGrid1, hidden);
    GridLayoutMemory::restore(*archive.cxGrid1, section.text(Key::GridArchive));
    // With no stored flag, the checkbox and the query mode are left unchanged.
    if (const std::optional<bool> oneDay = section.flag(Key::ArchiveOneDay)) {
        archive.chbShowOneDay->setChecked(*oneDay);
        // Calling the handler directly applies the mode whether or not setChecked changed the
        // box's state.
        archive.chbShowOneDayClick();
    }
}

bool ArchiveMemory::save(const TFrmBitim &archive, TDealerSection &section) {
    // An invalid section writes nothing and reports failure.
    if (!section.isValid())
        return false;
    section.setText(Key::GridArchive, GridLayoutMemory::capture(*archive.cxGrid1));
    section.setText(Key::ArchiveHidden, hiddenNames(*archive.cxGrid1));
    section.setFlag(Key::ArchiveOneDay, archive.chbShowOneDay->isChecked());
    return section.save();
}
