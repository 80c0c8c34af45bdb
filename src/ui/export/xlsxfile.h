#pragma once

#include <QString>

class ExportTable;

// An Excel 2007 workbook (.xlsx) of a table on one sheet: the band row, the caption row, then
// the rows. An existing file of the name is replaced, and only by a complete workbook.
class XlsxFile {
public:
    // False, with the reason in error, when the file could not be written.
    static bool save(const QString &path, const ExportTable &table, const QString &sheetName, QString *error);

private:
    static bool write(const QString &path, const ExportTable &table, const QString &sheetName,
                      QString *error);
};
