#pragma once

#include <QByteArray>
#include <QString>

// An Excel 97-2003 file: the workbook stream in an OLE2 compound file. An existing file of the
// name is replaced.
class XlsFile {
public:
    // False, with the reason in error, when the file could not be written.
    static bool save(const QString &path, const QByteArray &workbook, QString *error);
};
