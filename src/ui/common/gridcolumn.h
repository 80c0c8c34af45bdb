#pragma once

#include <QString>
#include <Qt>

// One column of a dataset grid: caption, the dataset's field, the design width that the grid
// stretches in proportion, the alignment and the column's own display format. A column without
// a format shows its field's display format, set when the dataset opens.
struct GridColumn {
    QString caption;
    QString field;
    int width = 0; // 0: the grid's default width
    Qt::Alignment alignment = Qt::AlignLeft;
    QString format;
};
