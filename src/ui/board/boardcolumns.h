#pragma once

#include "ui/common/gridcolumn.h"

#include <QList>

// The columns of the board's grids: captions, fields, design widths, alignments and formats.
namespace BoardColumns {

QList<GridColumn> instruments();
QList<GridColumn> deals();
QList<GridColumn> systemBook();
QList<GridColumn> nonSystemBook();
QList<GridColumn> accounts();

} // namespace BoardColumns
