/*
 * Maps each TSettingsFile::Key to a section, key name and default through one constant table, and
 * reads and writes them through a TIniFile. The file is either the path given or one derived from
 * the running executable. Each lookup scans the table linearly, and settingOf has no fallback, so
 * every enumerator needs a row.
 */
#include "core/settingsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// The strings are null-terminated UTF-16 literals, read with QString::fromUtf16.
struct Setting {
    TSettingsFile::Key key;
    const char16_t *section;
    const char16_t *name;
    const char16_t *defaultValue;
};

// The connect string's schema user, password and service are deployment values kept here
// rather than in the code, so a site can change them without a new build.
constexpr Setting Settings[] = {
    {TSettingsFile::Key::DatabaseHost, u"DATABASE", u"HOST", u""},
    {TSettingsFile::Key::DatabasePort, u"DATABASE", u"PORT", u""},
    {TSettingsFile::Key::AuthorizationLogin, u"AUTHORIZATION", u"LOGIN", u""},
    {TSettingsFile::Key::DatabaseSchemaUser, u"DATABASE", u"SCHEMA_USER", u"DERIVA"},
    {TSettingsFile::Key::DatabaseSchemaPassword, u"DATABASE", u"SCHEMA_PASSWORD", u"TRADER"},
    {TSettingsFile::Key::DatabaseServiceName, u"DATABASE", u"SERVICE_NAME", u"BIRJADB"},
};

// A key without a row in Settings reaches Q_UNREACHABLE, so each new enumerator needs its row
// added there.
const Setting &settingOf(TSettingsFile::Key key) {
    for (const Setting &setting : Settings) {
        if (setting.key == key)
            return setting;
    }
    Q_UNREACHABLE();
}

} // namespace

TSettingsFile::TSettingsFile()
    : TSettingsFile(defaultPath()) {}

TSettingsFile::TSettingsFile(const QString &path)
    : m_file(path) {}

QString TSettingsFile::defaultPath() {
    return pathForExecutable(QCoreApplication::applicationFilePath());
}

QString TSettingsFile::pathForExecutable(const QString &executablePath) {
    const QFileInfo info(executablePath);
    const QString fileName = info.fileName();
    // Only the last extension is replaced: "C:/x/term.exe" gives "C:/x/term.INI", and a name
    // without a dot just gets ".INI" appended.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString baseName = dot >= 0 ? fileName.left(dot) : fileName;
    // The extension is written in upper case, so on a case-sensitive file system only that
    // spelling is found.
    return QDir(info.path()).filePath(baseName + QStringLiteral(".INI"));
}

QString TSettingsFile::section(Key key) {
    return QString::fromUtf16(settingOf(key).section);
}

QString TSettingsFile::name(Key key) {
    return QString::fromUtf16(settingOf(key).name);
}

QString TSettingsFile::defaultValue(Key key) {
    return QString::fromUtf16(settingOf(key).defaultValue);
}

QString TSettingsFile::read(const QString &section, const QString &key) const {
    // This generic read falls back to an empty string, not to the table's default.
    return m_file.readString(section, key).trimmed();
}

bool TSettingsFile::write(const QString &section, const QString &key, const QString &value) {
    return m_file.writeString(section, key, value);
}

QString TSettingsFile::value(Key key) const {
    // Trimming comes after the default is chosen, so a key that is present but blank gives an
    // empty string, not the default.
    return m_file.readString(section(key), name(key), defaultValue(key)).trimmed();
}

bool TSettingsFile::setValue(Key key, const QString &value) {
    return write(section(key), name(key), value);
}
