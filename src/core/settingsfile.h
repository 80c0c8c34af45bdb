#pragma once

#include "core/inifile.h"

#include <QString>

// The terminal's settings file: the executable's path with the extension ".INI".
class TSettingsFile {
public:
    // Every setting the terminal keeps, with its section, key and default in one table.
    enum class Key {
        DatabaseHost,
        DatabasePort,
        AuthorizationLogin,
        DatabaseSchemaUser,
        DatabaseSchemaPassword,
        DatabaseServiceName,
    };

    TSettingsFile();
    explicit TSettingsFile(const QString &path);

    static QString defaultPath();
    static QString pathForExecutable(const QString &executablePath);
    static QString section(Key key);
    static QString name(Key key);
    static QString defaultValue(Key key);

    QString path() const { return m_file.path(); }

    // Trimmed text; empty when the file, the section or the key is missing.
    QString read(const QString &section, const QString &key) const;
    // The value goes in as given; false when it could not be written.
    bool write(const QString &section, const QString &key, const QString &value);

    // Trimmed text; the key's default when the key is missing.
    QString value(Key key) const;
    bool setValue(Key key, const QString &value);

private:
    TIniFile m_file;
};
