/*
 * Reports whether the token driver is registered, keyed by TokenDriverClassId. On Windows with no
 * folder it looks in the registry; otherwise it looks for a file of that name in the folder given
 * at construction.
 */
#include "systemtokendrivercheck.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

SystemTokenDriverCheck::SystemTokenDriverCheck(QString registrationFolder)
    : m_folder(std::move(registrationFolder)) {}

QString SystemTokenDriverCheck::defaultRegistrationFolder() {
#ifdef Q_OS_WIN
    // Empty, so that isInstalled asks the registry instead of a folder.
    return QString();
#else
    return QStringLiteral("/etc/derivatives/drivers");
#endif
}

bool SystemTokenDriverCheck::isInstalled() const {
    const QString classId = QString::fromUtf16(TokenDriverClassId);
#ifdef Q_OS_WIN
    if (m_folder.isEmpty()) {
        // Only the key's existence matters; QSettings lists it among the groups of CLSID.
        QSettings classes(QStringLiteral("HKEY_CLASSES_ROOT\\CLSID"), QSettings::NativeFormat);
        return classes.childGroups().contains(classId, Qt::CaseInsensitive);
    }
#endif
    // Outside Windows an empty folder can hold no registration, so the answer is not installed.
    if (m_folder.isEmpty())
        return false;
    return QFileInfo::exists(QDir(m_folder).filePath(classId));
}
