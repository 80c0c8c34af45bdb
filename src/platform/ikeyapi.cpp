/*
 * Reads the hardware token's serial number. It loads the token library by name, either from a
 * settable folder or through the system search order, then resolves the four part functions and
 * calls them. ReadTokenSerial reports which stage failed, and GetTokenSerialText turns each
 * outcome into a different text.
 */
#include "ikeyapi.h"

#include <QDir>
#include <QLibrary>

namespace {

using SerialPartFunction = unsigned short (*)();

// The folder is a function-local static, created on first use and empty until
// SetTokenLibraryFolder sets it.
QString &libraryFolder() {
    static QString folder;
    return folder;
}

QString libraryName() {
    const QString baseName = QStringLiteral("Vostrel_DLL");
    // QDir::filePath joins the folder and the base name; QLibrary adds the platform's file suffix
    // itself.
    return libraryFolder().isEmpty() ? baseName : QDir(libraryFolder()).filePath(baseName);
}

} // namespace

void SetTokenLibraryFolder(const QString &folder) {
    libraryFolder() = folder;
}

QString TokenLibraryFolder() {
    return libraryFolder();
}

TokenReadResult ReadTokenSerial(quint16 &part1, quint16 &part2, quint16 &part3, quint16 &part4) {
    // The library object is not unloaded when it goes out of scope: the token library stays loaded.
    QLibrary library(libraryName());
    if (!library.load())
        return TokenReadResult::NotLoadable;

    SerialPartFunction functions[4];
    const char *names[4] = {"iKEY_SN1", "iKEY_SN2", "iKEY_SN3", "iKEY_SN4"};
    // All four functions are resolved before any is called, so a missing one leaves every part
    // unwritten.
    for (int i = 0; i < 4; ++i) {
        functions[i] = reinterpret_cast<SerialPartFunction>(library.resolve(names[i]));
        if (!functions[i])
            return TokenReadResult::FunctionMissing;
    }
    part1 = functions[0]();
    part2 = functions[1]();
    part3 = functions[2]();
    part4 = functions[3]();
    return TokenReadResult::Read;
}

bool ReadTokenSerialParts(quint16 &part1, quint16 &part2, quint16 &part3, quint16 &part4) {
    return ReadTokenSerial(part1, part2, part3, part4) == TokenReadResult::Read;
}

QString FormatSerialPart(quint16 value) {
    // The value is padded to width 4 in base 16 with '0', then uppercased: 171 gives "00AB".
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

QString GetTokenSerialText() {
    quint16 parts[4] = {0, 0, 0, 0};
    switch (ReadTokenSerial(parts[0], parts[1], parts[2], parts[3])) {
    case TokenReadResult::NotLoadable:
        return QStringLiteral("0000-0000-0000-0000");
    case TokenReadResult::FunctionMissing:
        return QString();
    case TokenReadResult::Read:
        break;
    }
    return FormatSerialPart(parts[0]) + u'-' + FormatSerialPart(parts[1]) + u'-' +
           FormatSerialPart(parts[2]) + u'-' + FormatSerialPart(parts[3]);
}
