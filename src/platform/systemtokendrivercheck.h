#pragma once

#include "tokendrivercheck.h"

// On Windows: the driver's class key exists under HKEY_CLASSES_ROOT\CLSID. Elsewhere the
// driver package drops a registration file named after the class id into a drivers folder.
class SystemTokenDriverCheck : public TokenDriverCheck {
public:
    explicit SystemTokenDriverCheck(QString registrationFolder = defaultRegistrationFolder());

    bool isInstalled() const override;

    QString registrationFolder() const { return m_folder; }
    static QString defaultRegistrationFolder();

private:
    QString m_folder;
};
