#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

// A Windows-style initialisation file, read and written key by key. Writing rewrites only the
// line of that key (or adds it), so comments and other keys a person put there stay as they were.
// Section and key names match without regard to case, as on Windows.
class TIniFile {
public:
    explicit TIniFile(const QString &path);

    QString path() const { return m_path; }
    // The value with surrounding blanks and one pair of surrounding quotes removed;
    // the default when the file, the section or the key is missing.
    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue = QString()) const;
    // Writes the value exactly as given. False when the file cannot be written or when a name
    // or the value would not fit on one line of the file.
    bool writeString(const QString &section, const QString &key, const QString &value);
    // Writes several keys of one section in one save, so that the file never holds half of them.
    bool writeStrings(const QString &section, const QList<std::pair<QString, QString>> &entries);

private:
    struct Content {
        QStringList lines;
        bool crlf = false;
        bool bom = false;
    };

    Content load() const;
    static void put(QStringList &lines, const QString &section, const QString &key, const QString &value);
    bool save(const Content &content) const;

    QString m_path;
};
