#include "startupsequence.h"

#include "core/dealersection.h"
#include "core/settingsfile.h"
#include "db/tdm.h"
#include "tfrmavtorizatsiya.h"
#include "tfrmconnection.h"
#include "ui/calc/tfrmcalc.h"
#include "ui/common/scopedinstance.h"
#include "ui/main/tmainform.h"
#include "ui/main/windowplacement.h"

#include <QApplication>
#include <QScopeGuard>

bool ShowConnectionDialog(const QString &settingsPath) {
    const ScopedInstance<TfrmConnection> dialog(frmConnection);
    dialog->setSettingsPath(settingsPath);
    dialog->exec();
    return dialog->Connected;
}

bool ShowLoginDialog(const QString &settingsPath) {
    const ScopedInstance<TfrmAvtorizatsiya> dialog(frmAvtorizatsiya);
    dialog->setSettingsPath(settingsPath);
    dialog->exec();
    return dialog->Authorized;
}

void OfferLoginAgain(const QString &settingsPath) {
    const QString logon = TSettingsFile(settingsPath).value(TSettingsFile::Key::AuthorizationLogin);
    QObject::connect(DM, &TDM::bindingRefused, DM, [settingsPath, logon] {
        const ScopedInstance<TfrmAvtorizatsiya> dialog(frmAvtorizatsiya);
        dialog->setSettingsPath(settingsPath);
        dialog->keepUser(logon);
        dialog->exec();
    });
}

int RunTerminal(const QString &settingsPath) {
    // The dialogs run before the main loop; closing them must not count as closing the last window.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!ShowConnectionDialog(settingsPath) || !ShowLoginDialog(settingsPath))
        return 0;
    OfferLoginAgain(settingsPath);

    MainForm = new TMainForm;
    FrmCalc = new TFrmCalc;
    auto release = qScopeGuard([] {
        delete FrmCalc;
        FrmCalc = nullptr;
        delete MainForm;
        MainForm = nullptr;
    });
    QApplication::setQuitOnLastWindowClosed(true);
    const TDealerSection dealer = TDealerSection::ofLastLogin(settingsPath);
    MainForm->setDealerSection(dealer);
    WindowPlacement::show(*MainForm, dealer);
    // The login dialog that had the keyboard is gone; without a window manager to hand the
    // focus on, nothing would, and the first keys a dealer types would go nowhere.
    MainForm->activateWindow();
    // The first show may already have closed the window (a user without a participant).
    if (MainForm->isVisible())
        QApplication::exec();
    return 0;
}
