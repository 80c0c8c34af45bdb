#pragma once

#include <QColor>
#include <QString>

class QApplication;

// The terminal's dark colour scheme: one palette and one application-wide style sheet.
// Windows name their parts (object names) and leave colours and fonts to the sheet.
namespace DarkScheme {

inline const QColor Background(0x2B, 0x2B, 0x2B);
inline const QColor Field(0x1E, 0x1E, 0x1E);
inline const QColor Button(0x3A, 0x3A, 0x3A);
inline const QColor Label(0xF5, 0xE6, 0xC8);
inline const QColor Text(0xE8, 0xE8, 0xE8);
inline const QColor Bar(0x00, 0x00, 0x00);
inline const QColor Status(0xFF, 0xE0, 0x00);

QString styleSheet();
// Sets the Fusion style, the palette and the sheet on the whole application.
void apply(QApplication &app);

} // namespace DarkScheme
