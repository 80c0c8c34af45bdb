/*
 * Implements TIniFile by loading the whole file as a list of lines on every read or write, finding
 * section and key lines with a linear scan, editing that list in memory and saving it back through
 * a temporary file. No state is cached between calls: a write is one load, one put for each entry,
 * then one save. Content carries the detected line ending and leading marker, so save can
 * reproduce them.
 */
#include "core/inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// A leading marker that load strips and records, and that save writes back when it was there.
const QByteArray Utf8Bom("\xEF\xBB\xBF");

// A line break or NUL would split or cut the written line and so change the file's structure.
bool isLineSafe(const QString &text) {
    return !text.contains(u'\n') && !text.contains(u'\r') && !text.contains(QChar(0));
}

// The section a header line opens, or a null string when the line is not a header.
QString sectionOf(const QString &line) {
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(u'[') || !trimmed.contains(u']'))
        return QString();
    // Takes the text up to the first ']', so "[Main] extra" names the section "Main" and ignores
    // the rest.
    return trimmed.mid(1, trimmed.indexOf(u']') - 1).trimmed();
}

bool isKeyLine(const QString &line, const QString &key) {
    const qsizetype equals = line.indexOf(u'=');
    return equals >= 0 && line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0;
}

// Strips one matching pair only: 'abc' gives abc, while 'abc" and a lone quote stay as they are.
QString unquoted(const QString &value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

struct Location {
    qsizetype section = -1;   // line of the section header
    qsizetype key = -1;       // line of the key inside that section
    qsizetype lastEntry = -1; // last non-blank line of the section
};

// Only the first header matching the section is used: the scan stops at the next header, so a
// repeated section later in the file is never seen. Within the section, the first matching key
// line wins.
Location locate(const QStringList &lines, const QString &section, const QString &key) {
    Location at;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString header = sectionOf(lines.at(i));
        if (!header.isNull()) {
            if (at.section >= 0)
                break;
            if (header.compare(section, Qt::CaseInsensitive) == 0)
                at.section = at.lastEntry = i;
            continue;
        }
        if (at.section < 0)
            continue;
        if (!lines.at(i).trimmed().isEmpty())
            at.lastEntry = i;
        if (at.key < 0 && isKeyLine(lines.at(i), key))
            at.key = i;
    }
    return at;
}

} // namespace

TIniFile::TIniFile(const QString &path)
    : m_path(path) {}

QString TIniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const {
    const Content content = load();
    const Location at = locate(content.lines, section, key);
    if (at.key < 0)
        return defaultValue;
    const QString &line = content.lines.at(at.key);
    return unquoted(line.mid(line.indexOf(u'=') + 1).trimmed());
}

bool TIniFile::writeString(const QString &section, const QString &key, const QString &value) {
    return writeStrings(section, {{key, value}});
}

bool TIniFile::writeStrings(const QString &section, const QList<std::pair<QString, QString>> &entries) {
    // Every name and value is checked before anything is loaded, so one rejected entry leaves the
    // file untouched. A ']' in the section name would make sectionOf read back a shorter name.
    if (section.trimmed().isEmpty() || section.contains(u']') || !isLineSafe(section))
        return false;
    for (const auto &[key, value] : entries) {
        const bool keyFits =
            !key.trimmed().isEmpty() && !key.contains(u'=') && !key.trimmed().startsWith(u'[');
        if (!keyFits || !isLineSafe(key) || !isLineSafe(value))
            return false;
    }

    Content content = load();
    for (const auto &[key, value] : entries)
        put(content.lines, section, key, value);
    return save(content);
}

void TIniFile::put(QStringList &lines, const QString &section, const QString &key, const QString &value) {
    const QString entry = key + u'=' + value;
    const Location at = locate(lines, section, key);
    if (at.key >= 0) {
        // The whole line is replaced, so any spacing or trailing text on the old line is lost.
        lines[at.key] = entry;
    } else if (at.section >= 0) {
        // Inserting after the last non-blank line keeps the blank lines that separate this section
        // from the next.
        lines.insert(at.lastEntry + 1, entry);
    } else {
        // A blank line separates a new section from the text above it, unless the file already
        // ends in one.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(u'[' + section + u']');
        lines.append(entry);
    }
}

TIniFile::Content TIniFile::load() const {
    Content content;
    QFile file(m_path);
    // A missing or unreadable file reads as empty, so a write then creates it from nothing.
    if (!file.open(QIODevice::ReadOnly))
        return content;
    QByteArray data = file.readAll();
    if (data.startsWith(Utf8Bom)) {
        content.bom = true;
        data.remove(0, Utf8Bom.size());
    }
    // A single CRLF anywhere makes save write every line with CRLF.
    content.crlf = data.contains("\r\n");
    QString text = QString::fromUtf8(data);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // One final newline is dropped so split adds no empty last line; save appends it again.
    if (text.endsWith(u'\n'))
        text.chop(1);
    if (!text.isEmpty())
        content.lines = text.split(u'\n');
    return content;
}

bool TIniFile::save(const Content &content) const {
    const QFileInfo info(m_path);
    // A directory or read-only file is refused before writing; a missing file is allowed and gets
    // created.
    if (info.exists() && (!info.isFile() || !info.isWritable()))
        return false;

    const QString newline = content.crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QByteArray data = content.bom ? Utf8Bom : QByteArray();
    data += (content.lines.join(newline) + newline).toUtf8();

    // Written aside and renamed, so a failure half way never leaves a truncated file behind.
    QSaveFile file(m_path);
    // When no temporary file can be made beside the target, Qt writes the target directly, without
    // the protection of the rename.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
