#pragma once

#include <QByteArray>
#include <QString>

// What must hold for any input to the terminal's text readers, whatever the bytes: each check
// runs the reader on the input and returns what went wrong, empty when everything held. The
// libFuzzer targets and the seeded random-input tests share them.
namespace FuzzChecks {

// NormalizeNumberText, IsNumberText, NumberTextToFloatDef, UnifyDecimalSeparators, TextToFloat.
QString numberText(const QByteArray &input);
// FormatFloat and FormatDateTime with the input as the format.
QString displayFormat(const QByteArray &input);
// TIniFile over the input as a file's contents: reads, and a write read back.
QString settingsFile(const QByteArray &input);
// Dialect::translate and placeholderNames.
QString dialect(const QByteArray &input);

} // namespace FuzzChecks
