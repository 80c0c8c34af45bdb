#pragma once

#include <QString>
#include <QtGlobal>

// Reading the serial number of the hardware token through the vendor's library
// ("Vostrel_DLL"), which exports iKEY_SN1..iKEY_SN4, each returning one 16-bit part.

// Folder the library is loaded from; empty (the default) means the system's library search order.
void SetTokenLibraryFolder(const QString &folder);
QString TokenLibraryFolder();

enum class TokenReadResult {
    Read,           // all four parts were read
    NotLoadable,    // the library could not be loaded
    FunctionMissing // the library loaded but lacks one of the four functions
};

// Loads the library (it stays loaded) and calls the four functions in order.
// The parts are written only when the result is Read.
TokenReadResult ReadTokenSerial(quint16 &part1, quint16 &part2, quint16 &part3, quint16 &part4);

// True when all four parts were read.
bool ReadTokenSerialParts(quint16 &part1, quint16 &part2, quint16 &part3, quint16 &part4);

// Four upper-case hexadecimal digits with leading zeros: 10 gives "000A".
QString FormatSerialPart(quint16 value);

// The four parts joined with "-"; "0000-0000-0000-0000" when the library cannot be loaded.
// A library that loads but lacks a function gives no serial at all: the empty text, which the
// login never accepts, so a broken library cannot pass for an absent one.
QString GetTokenSerialText();
