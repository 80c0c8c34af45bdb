/*
 * Turns an ExportTable into the bytes of a BIFF8 workbook stream. WorkbookWriter builds every
 * worksheet substream first, because writing their cells fills the shared string table. Only then
 * does it build the globals substream with fonts, formats, XFs, sheet entries and the SST. The
 * sheet entries hold each sheet's absolute offset, so build() patches them once the globals' size
 * is known and appends the sheets behind them. SharedStrings stores each text once and writes the
 * set as SST and CONTINUE records plus an EXTSST index.
 */
#include "biff8workbook.h"

#include "exporttable.h"

#include <QHash>
#include <QStringList>
#include <QtEndian>
#include <cstring>
#include <vector>

namespace {

// Record types.
enum : quint16 {
    BOF = 0x0809,
    EOF_ = 0x000A,
    CODEPAGE = 0x0042,
    WINDOW1 = 0x003D,
    FONT = 0x0031,
    FORMAT = 0x041E,
    XF = 0x00E0,
    STYLE = 0x0293,
    BOUNDSHEET = 0x0085,
    SST = 0x00FC,
    CONTINUE = 0x003C,
    EXTSST = 0x00FF,
    DIMENSIONS = 0x0200,
    WINDOW2 = 0x023E,
    COLINFO = 0x007D,
    ROW = 0x0208,
    MERGEDCELLS = 0x00E5,
    NUMBER = 0x0203,
    LABELSST = 0x00FD,
};

constexpr int MaxRecordBody = 8224;
constexpr quint16 FirstCustomFormat = 164;
// XF and format layout: XFs 0 to 14 are styles, 15 is the plain cell XF, 16 the header XF and 17 +
// f the cell XF of m_formats entry f, whose FORMAT record takes index 164 + f.
constexpr quint16 DefaultCellXf = 15;
constexpr quint16 HeaderXf = 16;
constexpr quint16 FirstNumberXf = 17;
constexpr quint16 BoldFont = 5; // font index 4 does not exist in BIFF
// Merged ranges per MERGEDCELLS record, so that one record stays within the size limit.
constexpr int MergesPerRecord = 1026;

void put8(QByteArray &out, quint8 v) {
    out.append(char(v));
}
void put16(QByteArray &out, quint16 v) {
    const quint16 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char *>(&le), 2);
}
void put32(QByteArray &out, quint32 v) {
    const quint32 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char *>(&le), 4);
}
void putDouble(QByteArray &out, double v) {
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    bits = qToLittleEndian(bits);
    out.append(reinterpret_cast<const char *>(&bits), 8);
}
void patch32(QByteArray &out, qsizetype at, quint32 v) {
    const quint32 le = qToLittleEndian(v);
    std::memcpy(out.data() + at, &le, 4);
}
// Characters of a BIFF8 string: always stored as UTF-16 (the high-byte flag set).
void putChars(QByteArray &out, const QString &text) {
    put8(out, 0x01);
    for (const QChar c : text)
        put16(out, c.unicode());
}
// The length counts UTF-16 code units and is stored in one byte; putString16 stores it in two.
void putString8(QByteArray &out, const QString &text) {
    put8(out, quint8(text.size()));
    putChars(out, text);
}
void putString16(QByteArray &out, const QString &text) {
    put16(out, quint16(text.size()));
    putChars(out, text);
}

void record(QByteArray &stream, quint16 type, const QByteArray &body) {
    put16(stream, type);
    put16(stream, quint16(body.size()));
    stream.append(body);
}

QByteArray bof(quint16 substream) {
    QByteArray body;
    put16(body, 0x0600);
    put16(body, substream);
    put16(body, 0x0DBB); // build
    put16(body, 0x07CC); // year
    put32(body, 0);
    put32(body, 0x06);
    return body;
}

QByteArray font(bool bold) {
    QByteArray body;
    put16(body, 200); // 10 pt in twips
    put16(body, 0);
    put16(body, 0x7FFF); // automatic colour
    put16(body, bold ? 700 : 400);
    put16(body, 0);
    put8(body, 0);
    put8(body, 0);
    put8(body, 0xCC); // Cyrillic character set
    put8(body, 0);
    putString8(body, QStringLiteral("Arial"));
    return body;
}

QByteArray xf(quint16 fontIndex, quint16 formatIndex, bool style, quint8 alignment) {
    QByteArray body;
    put16(body, fontIndex);
    put16(body, formatIndex);
    put16(body, style ? 0xFFF5 : 0x0001); // locked; a style has no parent
    put8(body, alignment);
    put8(body, 0);
    put8(body, 0);
    put8(body, style ? 0x00 : 0xFC); // a cell's attributes are its own, not its style's
    put32(body, 0);
    put32(body, 0);
    put16(body, 0x20C0); // automatic pattern colours
    return body;
}

// The strings of the workbook, each stored once.
class SharedStrings {
public:
    // Every call counts one reference, repeats included, for the SST's total; a new text gets the
    // next index in first-use order, so "A", "B", "A" yield 0, 1, 0 with three references and two
    // strings.
    quint32 indexOf(const QString &text) {
        ++m_references;
        const auto found = m_index.constFind(text);
        if (found != m_index.constEnd())
            return *found;
        const quint32 index = quint32(m_strings.size());
        m_index.insert(text, index);
        m_strings << text;
        return index;
    }

    // SST with its CONTINUE records, then EXTSST; offsets are counted from the stream's start.
    void write(QByteArray &stream) const {
        // Every bucket-th string gets an EXTSST mark, with at least 8 strings per bucket: 500
        // strings give 500 / 120 + 1 = 5, raised to 8, and 1 200 strings give 11.
        const int bucket = std::max<int>(8, int(m_strings.size()) / 120 + 1);
        QByteArray body;
        put32(body, m_references);
        put32(body, quint32(m_strings.size()));
        quint16 type = SST;
        qsizetype recordStart = stream.size();
        std::vector<std::pair<quint32, quint16>> marks;
        for (qsizetype i = 0; i < m_strings.size(); ++i) {
            QByteArray one;
            // Cutting to 4 000 characters keeps one string, with its 3 header bytes, within a
            // single record body.
            putString16(one, m_strings.at(i).left(4000));
            if (body.size() + one.size() > MaxRecordBody) {
                // Strings are never split: the next one starts a CONTINUE record of its own.
                record(stream, type, body);
                body.clear();
                type = CONTINUE;
                recordStart = stream.size();
            }
            if (i % bucket == 0)
                marks.emplace_back(quint32(recordStart + 4 + body.size()), quint16(4 + body.size()));
            body.append(one);
        }
        record(stream, type, body);

        QByteArray ext;
        put16(ext, quint16(bucket));
        for (const auto &[offset, inRecord] : marks) {
            put32(ext, offset);
            put16(ext, inRecord);
            put16(ext, 0);
        }
        record(stream, EXTSST, ext);
    }

private:
    QHash<QString, quint32> m_index;
    QStringList m_strings;
    quint32 m_references = 0;
};

class WorkbookWriter {
public:
    WorkbookWriter(const ExportTable &table, const QString &sheetName)
        : m_table(table)
        , m_sheetName(sheetName) {}

    // Sheets must be built before globals(), because their labels fill m_strings, which globals()
    // writes as the SST. Each patch writes the current stream size just before that sheet is
    // appended, so sheet s's BOUNDSHEET points at its own BOF.
    QByteArray build() {
        collectFormats();
        const int sheets = Biff8Workbook::sheetCount(m_table.rowCount());
        std::vector<QByteArray> sheetStreams;
        for (int s = 0; s < sheets; ++s)
            sheetStreams.push_back(sheet(s));
        QByteArray stream = globals(sheets);
        for (int s = 0; s < sheets; ++s) {
            patch32(stream, m_sheetOffsets[size_t(s)], quint32(stream.size()));
            stream.append(sheetStreams[size_t(s)]);
        }
        // Streams below 4 096 bytes go to the compound file's small-block area, where some readers
        // do not look for a workbook.
        if (stream.size() < 4096)
            stream.append(QByteArray(4096 - stream.size(), '\0'));
        return stream;
    }

private:
    // The date and time formats take entries 0 and 1, and so XFs 17 and 18, in every file; each
    // column's format is then added once. The formats that sheets ask for later are all among
    // these, so they are found rather than added.
    void collectFormats() {
        for (const QString &format :
             {ExportTable::DateFormat, ExportTable::TimeFormat}) // fixed first: the same XF in every file
            formatXf(format);
        for (const ExportTable::Column &column : m_table.columns())
            formatXf(column.format);
    }

    // An empty format maps to the plain cell XF 15; otherwise the format's position f gives XF 17
    // + f, and an unseen format is appended. A column format equal to the date or time format
    // shares its XF.
    quint16 formatXf(const QString &format) {
        if (format.isEmpty())
            return DefaultCellXf;
        const qsizetype at = m_formats.indexOf(format);
        if (at >= 0)
            return quint16(FirstNumberXf + at);
        m_formats << format;
        return quint16(FirstNumberXf + m_formats.size() - 1);
    }

    QByteArray globals(int sheets) {
        QByteArray out;
        record(out, BOF, bof(0x0005));
        QByteArray codepage;
        put16(codepage, 1200); // UTF-16
        record(out, CODEPAGE, codepage);
        QByteArray window;
        for (int v : {0, 0, 0x4000, 0x2000, 0x0038, 0, 0, 1, 0x0258})
            put16(window, quint16(v));
        record(out, WINDOW1, window);
        for (int f = 0; f < 4; ++f)
            record(out, FONT, font(false));
        record(out, FONT, font(true));
        for (qsizetype f = 0; f < m_formats.size(); ++f) {
            QByteArray body;
            put16(body, quint16(FirstCustomFormat + f));
            putString16(body, m_formats.at(f));
            record(out, FORMAT, body);
        }
        // The 15 style XFs fill indices 0 to 14, which puts the plain cell XF at 15 and the header
        // XF at 16, where the constants expect them.
        for (int x = 0; x < 15; ++x)
            record(out, XF, xf(0, 0, true, 0x20));
        record(out, XF, xf(0, 0, false, 0x20));
        record(out, XF, xf(BoldFont, 0, false, 0x1A)); // centred, wrapped
        for (qsizetype f = 0; f < m_formats.size(); ++f)
            record(out, XF, xf(0, quint16(FirstCustomFormat + f), false, 0x20));
        QByteArray style;
        put16(style, 0x8000);
        put8(style, 0); // "Normal"
        put8(style, 0xFF);
        record(out, STYLE, style);
        for (int s = 0; s < sheets; ++s) {
            QByteArray body;
            put32(body, 0); // the sheet's offset, patched when known
            put8(body, 0);
            put8(body, 0);
            putString8(body, sheetTitle(s));
            // The 4-byte record header precedes the body, so the offset field starts at out.size()
            // + 4.
            m_sheetOffsets.push_back(out.size() + 4);
            record(out, BOUNDSHEET, body);
        }
        // The SST's offsets are counted from out's start, which stays the final stream's start
        // because sheets are only appended behind it.
        m_strings.write(out);
        record(out, EOF_, {});
        return out;
    }

    // The first sheet takes up to 31 characters of the name; later sheets take up to 26 plus a
    // space and their number: "Deals", "Deals 2", "Deals 3".
    QString sheetTitle(int sheet) const {
        return sheet == 0 ? m_sheetName.left(31)
                          : QStringLiteral("%1 %2").arg(m_sheetName.left(26)).arg(sheet + 1);
    }

    QByteArray sheet(int index) {
        // With 70 000 rows, sheet 1 takes table rows 65 534 to 69 999, written at sheet rows 2 to
        // 4 467; DIMENSIONS stores the row past the last one, 2 + 4 466 = 4 468.
        const int first = index * Biff8Workbook::RowsPerSheet;
        const int last = std::min(m_table.rowCount(), first + Biff8Workbook::RowsPerSheet);
        const int columns = int(m_table.columns().size());
        QByteArray out;
        record(out, BOF, bof(0x0010));
        QByteArray dimensions;
        put32(dimensions, 0);
        put32(dimensions, quint32(Biff8Workbook::HeaderRows + last - first));
        put16(dimensions, 0);
        put16(dimensions, quint16(columns));
        put16(dimensions, 0);
        record(out, DIMENSIONS, dimensions);
        QByteArray window;
        put16(window, index == 0 ? 0x06B6 : 0x00B6); // the first sheet is the selected one
        put32(window, 0);                            // top row and left column
        put32(window, 0x40);                         // automatic grid line colour
        put32(window, 0);                            // default zoom
        put32(window, 0);
        record(out, WINDOW2, window);
        writeColumns(out);
        writeHeaderRows(out);
        writeHeader(out);
        for (int row = first; row < last; ++row)
            writeRow(out, row, quint16(Biff8Workbook::HeaderRows + row - first));
        record(out, EOF_, {});
        return out;
    }

    void writeColumns(QByteArray &out) {
        const QList<ExportTable::Column> &columns = m_table.columns();
        for (qsizetype c = 0; c < columns.size(); ++c) {
            QByteArray body;
            put16(body, quint16(c));
            put16(body, quint16(c));
            // Widths are in 1/256 of a character and capped at 255 characters, so 12.5 characters
            // give 3 200.
            put16(body, quint16(std::min(255.0 * 256, columns.at(c).characters * 256)));
            put16(body, DefaultCellXf);
            put16(body, 0);
            put16(body, 0);
            record(out, COLINFO, body);
        }
    }

    // The captions wrap: their row is as high as its lines, or a spreadsheet draws the lines
    // over the band row above.
    void writeHeaderRows(QByteArray &out) {
        const int columns = int(m_table.columns().size());
        // The band row keeps one line and the caption row gets captionLines() lines; three lines
        // give 3 × 12.75 = 38.25 points, written as 765 twips.
        const int lines[Biff8Workbook::HeaderRows] = {1, m_table.captionLines()};
        for (int row = 0; row < Biff8Workbook::HeaderRows; ++row) {
            QByteArray body;
            put16(body, quint16(row));
            put16(body, 0);
            put16(body, quint16(columns));
            put16(body, quint16(ExportTable::rowHeight(lines[row]) * 20)); // in twips
            put16(body, 0);
            put16(body, 0);
            put32(body, 0x000F0140); // a height of its own, the default cell format
            record(out, ROW, body);
        }
    }

    // Each band caption sits in row 0 over its first column. Bands of two or more columns also
    // merge row 0 across their columns, so a 3-column band at column 2 merges columns 2 to 4.
    // Column captions follow in row 1.
    void writeHeader(QByteArray &out) {
        QByteArray merges;
        int mergeCount = 0;
        for (const ExportTable::Band &band : m_table.bands()) {
            label(out, 0, quint16(band.firstColumn), HeaderXf, band.caption);
            if (band.columnCount < 2)
                continue;
            const int lastColumn = band.firstColumn + band.columnCount - 1;
            for (int v : {0, 0, band.firstColumn, lastColumn})
                put16(merges, quint16(v));
            ++mergeCount;
        }
        const QList<ExportTable::Column> &columns = m_table.columns();
        for (qsizetype c = 0; c < columns.size(); ++c)
            label(out, 1, quint16(c), HeaderXf, columns.at(c).caption);
        // A MERGEDCELLS record goes out only when there is at least one range and all ranges fit
        // in one record.
        if (mergeCount > 0 && mergeCount <= MergesPerRecord) {
            QByteArray body;
            put16(body, quint16(mergeCount));
            body.append(merges);
            record(out, MERGEDCELLS, body);
        }
    }

    // Empty cells write nothing and texts become LABELSST records with the plain XF. Numbers,
    // dates and times become NUMBER records whose XF comes from the cell's format, so a date cell
    // gets XF 17.
    void writeRow(QByteArray &out, int row, quint16 sheetRow) {
        const int columns = int(m_table.columns().size());
        for (int c = 0; c < columns; ++c) {
            const ExportTable::Cell cell = m_table.cell(row, c);
            switch (cell.kind) {
            case ExportTable::Cell::Kind::Empty:
                break;
            case ExportTable::Cell::Kind::Text:
                label(out, sheetRow, quint16(c), DefaultCellXf, cell.text);
                break;
            default: {
                QByteArray body;
                put16(body, sheetRow);
                put16(body, quint16(c));
                put16(body, formatXf(m_table.cellFormat(cell, c)));
                putDouble(body, cell.number);
                record(out, NUMBER, body);
            }
            }
        }
    }

    void label(QByteArray &out, quint16 row, quint16 column, quint16 xfIndex, const QString &text) {
        QByteArray body;
        put16(body, row);
        put16(body, column);
        put16(body, xfIndex);
        put32(body, m_strings.indexOf(text));
        record(out, LABELSST, body);
    }

    const ExportTable &m_table;
    QString m_sheetName;
    QStringList m_formats;
    SharedStrings m_strings;
    std::vector<qsizetype> m_sheetOffsets;
};

} // namespace

QByteArray Biff8Workbook::build(const ExportTable &table, const QString &sheetName) {
    return WorkbookWriter(table, sheetName).build();
}

int Biff8Workbook::sheetCount(int rows) {
    // Zero rows still give one sheet, holding only the two header rows; 70 000 rows give (70 000 +
    // 65 533) / 65 534 = 2 sheets.
    return rows <= RowsPerSheet ? 1 : (rows + RowsPerSheet - 1) / RowsPerSheet;
}
