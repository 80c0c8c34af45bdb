/*
 * Writes an ExportTable as an .xlsx workbook with libxlsxwriter, all on one sheet. Band captions
 * go in row 0, merged over their columns, column captions in row 1 and the table's rows from row
 * 2. XlsxFile::write() drives XlsxWriter into a temporary file, and save() copies the finished
 * file over the target through ReplaceFile. The first library error stops writing and comes back
 * as text.
 */
#include "xlsxfile.h"

#include "exporttable.h"
#include "replacefile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryFile>
#include <xlsxwriter.h>

namespace {

class XlsxWriter {
public:
    // The header format is added to the workbook once and shared by every caption cell.
    XlsxWriter(lxw_workbook *book, const ExportTable &table)
        : m_book(book)
        , m_table(table) {
        m_header = workbook_add_format(book);
        format_set_bold(m_header);
        format_set_align(m_header, LXW_ALIGN_CENTER);
        format_set_align(m_header, LXW_ALIGN_VERTICAL_CENTER);
        format_set_text_wrap(m_header);
    }

    lxw_error write(lxw_worksheet *sheet) {
        const QList<ExportTable::Column> &columns = m_table.columns();
        // libxlsxwriter takes column widths in characters, the unit of Column::characters.
        for (qsizetype c = 0; c < columns.size(); ++c)
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), columns.at(c).characters, nullptr);
        for (const ExportTable::Band &band : m_table.bands()) {
            const QByteArray caption = band.caption.toUtf8();
            const lxw_col_t first = lxw_col_t(band.firstColumn);
            const lxw_col_t last = lxw_col_t(band.firstColumn + band.columnCount - 1);
            // A one-column band is written as a plain cell and only wider bands as a merged range,
            // so a band of three starting at column 2 spans columns 2 to 4.
            const lxw_error error =
                first == last
                    ? worksheet_write_string(sheet, 0, first, caption.constData(), m_header)
                    : worksheet_merge_range(sheet, 0, first, 0, last, caption.constData(), m_header);
            if (error != LXW_NO_ERROR)
                return error;
        }
        // The captions wrap; their row is as high as its lines. Rows go out in order: the
        // row's height is set once the band row is written.
        worksheet_set_row(sheet, 1, ExportTable::rowHeight(m_table.captionLines()), nullptr);
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const lxw_error error = worksheet_write_string(
                sheet, 1, lxw_col_t(c), columns.at(c).caption.toUtf8().constData(), m_header);
            if (error != LXW_NO_ERROR)
                return error;
        }
        for (int row = 0; row < m_table.rowCount(); ++row) {
            const lxw_error error = writeRow(sheet, row);
            if (error != LXW_NO_ERROR)
                return error;
        }
        return LXW_NO_ERROR;
    }

private:
    lxw_error writeRow(lxw_worksheet *sheet, int row) {
        // Table row r lands on sheet row r + 2, below the two header rows.
        const lxw_row_t at = lxw_row_t(row + 2);
        for (int c = 0; c < int(m_table.columns().size()); ++c) {
            const ExportTable::Cell cell = m_table.cell(row, c);
            lxw_error error = LXW_NO_ERROR;
            // Empty cells are skipped; numbers, dates and times are written as numbers with the
            // cell's number format.
            if (cell.kind == ExportTable::Cell::Kind::Text)
                error =
                    worksheet_write_string(sheet, at, lxw_col_t(c), cell.text.toUtf8().constData(), nullptr);
            else if (cell.kind != ExportTable::Cell::Kind::Empty)
                error = worksheet_write_number(sheet, at, lxw_col_t(c), cell.number,
                                               format(m_table.cellFormat(cell, c)));
            if (error != LXW_NO_ERROR)
                return error;
        }
        return LXW_NO_ERROR;
    }

    // There is one format object per distinct number format. The hash reference inserts a null
    // entry on first use, which is then filled, so later cells with that format reuse it. An empty
    // format means no format object.
    lxw_format *format(const QString &numberFormat) {
        if (numberFormat.isEmpty())
            return nullptr;
        lxw_format *&found = m_formats[numberFormat];
        if (!found) {
            found = workbook_add_format(m_book);
            format_set_num_format(found, numberFormat.toUtf8().constData());
        }
        return found;
    }

    lxw_workbook *m_book;
    const ExportTable &m_table;
    lxw_format *m_header;
    QHash<QString, lxw_format *> m_formats;
};

} // namespace

bool XlsxFile::save(const QString &path, const ExportTable &table, const QString &sheetName, QString *error) {
    // libxlsxwriter truncates the file it is given before it knows whether the workbook can be
    // written: it gets a temporary one, and the target is replaced only by a finished workbook.
    QTemporaryFile workbook(QDir(QDir::tempPath()).filePath(QStringLiteral("workbook-XXXXXX.xlsx")));
    if (!workbook.open()) {
        *error = QStringLiteral("cannot create a temporary workbook: %1").arg(workbook.errorString());
        return false;
    }
    // The file is closed after creation so the library can open it by name; the QTemporaryFile
    // still owns it and removes it when save() returns.
    workbook.close();
    if (!write(workbook.fileName(), table, sheetName, error))
        return false;
    // Reopening reads the finished workbook from its start for ReplaceFile.
    if (!workbook.open()) {
        *error = QStringLiteral("cannot read the temporary workbook: %1").arg(workbook.errorString());
        return false;
    }
    return ReplaceFile(path, workbook, error);
}

bool XlsxFile::write(const QString &path, const ExportTable &table, const QString &sheetName,
                     QString *error) {
    // Rows go straight to a temporary file instead of being held until the workbook closes.
    lxw_workbook_options options = {LXW_TRUE, nullptr, LXW_FALSE};
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!book) {
        *error = QStringLiteral("cannot create %1").arg(path);
        return false;
    }
    // The sheet name is cut to 31 characters, and a null sheet counts as a failed write.
    lxw_worksheet *sheet = workbook_add_worksheet(book, sheetName.left(31).toUtf8().constData());
    const lxw_error written =
        sheet ? XlsxWriter(book, table).write(sheet) : LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
    // The workbook is closed even after a failed write so the library releases it; the write's
    // error takes precedence over the close's.
    const lxw_error closed = workbook_close(book);
    const lxw_error failure = written != LXW_NO_ERROR ? written : closed;
    if (failure != LXW_NO_ERROR)
        *error = QString::fromUtf8(lxw_strerror(failure));
    return failure == LXW_NO_ERROR;
}
