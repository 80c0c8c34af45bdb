#pragma once

#include <QColor>

// Colours of the dark grids of the board and the archive, in one place: the models and the
// grid style take them from here.
namespace GridPalette {

inline const QColor Header(0x39, 0x34, 0x39);
inline const QColor HeaderText(0xFF, 0xFF, 0xFF);
inline const QColor Content(0x29, 0x18, 0x18);
inline const QColor Text(0xFF, 0x96, 0x00);
inline const QColor Row(0x00, 0x00, 0x00);
inline const QColor AlternateRow(0x39, 0x34, 0x39);
inline const QColor Empty(0x00, 0x00, 0x00);
// The participant's own orders.
inline const QColor OwnText(0xFF, 0xFF, 0xFF);

} // namespace GridPalette
