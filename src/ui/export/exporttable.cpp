/*
 * Turns the grid's visible columns and bands into export columns, each with a spreadsheet number
 * format and a width in digits. It also reads the model's values as typed cells for the workbook
 * writers. The constructor fixes the columns and bands once; cell() and cellFormat() are then
 * asked per row and column. captionLines() and charactersOf() derive heights and widths from the
 * same LetterWidth and CellMargin.
 */
#include "exporttable.h"

#include "ui/common/datasettablemodel.h"

#include <QDateTime>
#include <QRegularExpression>

const QString ExportTable::DateFormat = QStringLiteral("dd.mm.yyyy");
const QString ExportTable::TimeFormat = QStringLiteral("hh:mm:ss");

namespace {

// A spreadsheet measures columns in digits of its default font: letters, the bold captions'
// above all, take more room than a digit, and a cell keeps a margin on each side.
constexpr double LetterWidth = 1.15;
constexpr double CellMargin = 1.5;
constexpr double LinePoints = 12.75;
const QString DateText = QStringLiteral("00.00.0000");

int longestWord(const QString &text) {
    int longest = 0;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts))
        longest = std::max(longest, int(word.size()));
    return longest;
}

// The lines of a caption wrapped between its words at a width in letters.
int wrappedLines(const QString &caption, double letters) {
    // Words are packed greedily: at 8 letters, "Date of the deal" fits "Date of" (7), then "the
    // deal" (8), giving 2 lines; a word longer than the width keeps a line to itself.
    int lines = 1;
    int used = 0;
    for (const QString &word : caption.split(u' ', Qt::SkipEmptyParts)) {
        const int needed = used == 0 ? int(word.size()) : used + 1 + int(word.size());
        if (used > 0 && needed > letters) {
            ++lines;
            used = int(word.size());
        } else {
            used = needed;
        }
    }
    return lines;
}

// Day 0 of the spreadsheet's 1900 date system, as its serial numbers count past 1 March 1900.
const QDate SerialEpoch(1899, 12, 30);
constexpr int DefaultWidth = 64;

// Only HH:MM:SS with a valid time counts, so 08:30:00 gives 30 600 000 / 86 400 000 ≈ 0.354.
// 25:00:00 matches the pattern but is refused, and fraction is left untouched.
bool isTimeOfDay(const QString &text, double *fraction) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{2}):(\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    const QTime time(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!time.isValid())
        return false;
    *fraction = time.msecsSinceStartOfDay() / 86400000.0;
    return true;
}

} // namespace

ExportTable::ExportTable(const DatasetTableModel &model, const QList<GridBand> &bands,
                         const QList<int> &order, const QList<int> &hidden)
    : m_model(model) {
    const QList<GridColumn> &columns = model.columns();
    for (const GridBand &grid : bands) {
        // A band's firstColumn is the count of columns exported before it. A place past order's
        // end maps to the same model column, hidden columns are skipped without a gap, and bands
        // left with no column are dropped.
        Band band{grid.caption, int(m_columns.size()), 0};
        for (int place = grid.firstColumn;
             place < grid.firstColumn + grid.columnCount && place < columns.size(); ++place) {
            const int c = place < order.size() ? order.at(place) : place;
            if (hidden.contains(c))
                continue;
            const GridColumn &column = columns.at(c);
            m_columns << Column{c, column.caption, spreadsheetFormat(column.format),
                                column.width > 0 ? column.width : DefaultWidth, charactersOf(column, c)};
            ++band.columnCount;
        }
        if (band.columnCount > 0)
            m_bands << band;
    }
}

double ExportTable::charactersOf(const GridColumn &column, int modelColumn) const {
    // The grid's text of the widest value is as long as the spreadsheet's: the same grouping and
    // decimals. A date the grid shows with its time goes out as a date alone.
    QString widest = m_model.widestText(modelColumn);
    // Only row 0's value decides whether the column holds dates.
    if (m_model.rowCount() > 0 &&
        m_model.data(m_model.index(0, modelColumn), DatasetTableModel::ValueRole).typeId() ==
            QMetaType::QDateTime)
        widest = DateText;
    bool figures = true;
    for (const QChar c : widest)
        figures = figures && (c.isDigit() || c.isPunct() || c.isSpace() || c == u'-');
    // Pure figures count one digit each, and text with letters counts LetterWidth per character. A
    // widest value "1 234,56" needs 8, a caption whose longest word has 6 letters needs 6.9, so
    // the column needs 8 + 2 × 1.5 = 11.
    const double valueWidth = widest.size() * (figures ? 1.0 : LetterWidth);
    return std::max(valueWidth, longestWord(column.caption) * LetterWidth) + 2 * CellMargin;
}

int ExportTable::captionLines() const {
    // Each column's width in letters undoes charactersOf(): 11 characters leave (11 − 3) / 1.15 ≈
    // 7 letters per caption line.
    int lines = 1;
    for (const Column &column : m_columns)
        lines =
            std::max(lines, wrappedLines(column.caption, (column.characters - 2 * CellMargin) / LetterWidth));
    return lines;
}

double ExportTable::rowHeight(int lines) {
    return lines * LinePoints;
}

int ExportTable::rowCount() const {
    return m_model.rowCount();
}

ExportTable::Cell ExportTable::cell(int row, int column) const {
    const QVariant value =
        m_model.data(m_model.index(row, m_columns.at(column).modelColumn), DatasetTableModel::ValueRole);
    Cell cell;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return cell;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        cell.kind = Cell::Kind::Number;
        cell.number = value.toDouble();
        return cell;
    case QMetaType::QDateTime: {
        const QDateTime at = value.toDateTime();
        cell.kind = Cell::Kind::Date;
        // Whole days since SerialEpoch plus the time of day as a fraction: 1 January 2000 at 12:00
        // gives 36 526.5.
        cell.number = SerialEpoch.daysTo(at.date()) + at.time().msecsSinceStartOfDay() / 86400000.0;
        return cell;
    }
    default:
        cell.text = value.toString();
        // Any other type goes out as text unless that text reads as a time of day.
        cell.kind = isTimeOfDay(cell.text, &cell.number) ? Cell::Kind::Time : Cell::Kind::Text;
        return cell;
    }
}

QString ExportTable::cellFormat(const Cell &cell, int column) const {
    switch (cell.kind) {
    case Cell::Kind::Date:
        return DateFormat;
    case Cell::Kind::Time:
        return TimeFormat;
    case Cell::Kind::Number:
        return m_columns.at(column).format;
    default:
        return {};
    }
}

// Each ';' section is handled on its own: its first ',' becomes "#,##" unless the section already
// has that grouping. An empty input stays empty, which means General.
QString ExportTable::spreadsheetFormat(const QString &gridFormat) {
    if (gridFormat.isEmpty())
        return {};
    QStringList sections = gridFormat.split(u';');
    for (QString &section : sections) {
        // A leading ',' of the grid's picture means "group thousands".
        const qsizetype comma = section.indexOf(u',');
        if (comma >= 0 && !section.contains(QStringLiteral("#,##")))
            section.replace(comma, 1, QStringLiteral("#,##"));
    }
    return sections.join(u';');
}
