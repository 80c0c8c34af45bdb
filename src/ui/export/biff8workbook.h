#pragma once

#include <QByteArray>
#include <QString>

class ExportTable;

// The workbook stream of an Excel 97-2003 file (BIFF8 records) holding a table: the band row
// and the caption row on top of every sheet, then the rows; a sheet holds at most 65 536 rows,
// so longer tables continue on further sheets.
class Biff8Workbook {
public:
    static constexpr int MaxSheetRows = 65536;
    static constexpr int HeaderRows = 2;
    static constexpr int RowsPerSheet = MaxSheetRows - HeaderRows;

    // sheetName names the first sheet; the next ones add their number.
    static QByteArray build(const ExportTable &table, const QString &sheetName);
    static int sheetCount(int rows);
};
