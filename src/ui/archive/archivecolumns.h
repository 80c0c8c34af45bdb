#pragma once

#include "ui/common/gridcolumn.h"

#include <QList>
#include <QString>

// The archive grid's columns and the three bands they stand under.
namespace ArchiveColumns {

using Band = GridBand;

QList<GridColumn> columns();
QList<Band> bands();
// The band that a column stands under; -1 for none.
int bandOf(int column);

} // namespace ArchiveColumns
