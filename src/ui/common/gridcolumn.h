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

// A caption that stands over a run of a grid's columns, as the archive's bands do; an export
// writes it over the same columns.
struct GridBand {
    QString caption;
    int firstColumn = 0;
    int columnCount = 0;
    int width = 0; // relative design width
};

// The formats and alignments that the board's and the archive's column tables share.
namespace GridColumnStyle {
inline const QString Amount = QStringLiteral(",0.00;-,0.00");
// A rate or swap points with the decimals they have, up to the four the exchange keeps: a UZS
// rate reads as an amount does, EUR/USD's 1.0443 is not cut to 1.04.
inline const QString Rate = QStringLiteral(",0.00##;-,0.00##");
// Set on time columns too, where the value is text and the format has no effect.
inline const QString Whole = QStringLiteral(",0;-,0");
constexpr Qt::Alignment Left = Qt::AlignLeft;
constexpr Qt::Alignment Centre = Qt::AlignHCenter;
// What the grid does with a column the design leaves alone: numbers to the right.
constexpr Qt::Alignment Number = Qt::AlignRight;
} // namespace GridColumnStyle
