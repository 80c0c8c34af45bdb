// A manual look at the board and the archive as a dealer's next login restores them: the first
// login moves and widens columns, opens the accounts, picks the second instrument, hides an
// archive column and leaves range mode; the second login shows the page named by LAYOUT_PAGE
// ("board" or "archive"). Not a test; run it under Xvfb:
//
//   LAYOUT_PAGE=board xshot board-restored.png 8 -- build/tests/ui/main/layoutshot
//
// The exchange is found as by the tests (EXCHANGE_*).

#include "core/dealersection.h"
#include "startup/terminalapplication.h"
#include "terminalfixture.h"
#include "ui/archive/archivegrid.h"
#include "ui/archive/tfrmbitim.h"
#include "ui/board/boardlayout.h"
#include "ui/board/tfrmtablo.h"
#include "ui/common/darkscheme.h"
#include "ui/main/tmainform.h"
#include "ui/main/windowplacement.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QMenu>
#include <QScreen>

namespace {

const QString Logon = QStringLiteral("dealer");
const QString Password = QStringLiteral("Parol-1");

void arrange(const QString &settingsPath) {
    TMainForm form;
    form.setDealerSection(TDealerSection::ofLastLogin(settingsPath));
    form.setGeometry(form.screen()->availableGeometry());
    form.show();
    form.pnTabloClick();
    BoardLayout *board = FrmTablo->panels();
    board->cxGridInst->horizontalHeader()->moveSection(0, 1);
    board->cxGridInst->setCurrentRow(1);
    board->btnBigClick();
    board->cxGridDeals->setPinnedWidths({{0, 160}});
    form.pnArxivClick();
    FrmBitim->chbShowOneDay->click();
    FrmBitim->cxGrid1->columnsMenu()->actions().at(5)->trigger();
    FrmBitim->cxGrid1->horizontalHeader()->moveSection(8, 10);
    FrmBitim->cxGrid1->setPinnedWidths({{3, 260}});
    form.setGeometry(80, 40, 1400, 860);
    form.close();
    FrmTablo = nullptr;
    FrmBitim = nullptr;
}

} // namespace

int main(int argc, char **argv) {
    TerminalApplication app(argc, argv);
    DarkScheme::apply(app);
    TerminalFixture fixture;
    fixture.prepareLogin();
    fixture.addDealer(Logon, Password, QStringLiteral("Дилер"));
    if (!fixture.logIn(Logon, Password))
        return 1;
    arrange(fixture.settingsPath());
    if (!fixture.logIn(Logon, Password))
        return 1;
    const TDealerSection dealer = TDealerSection::ofLastLogin(fixture.settingsPath());
    TMainForm form;
    form.setDealerSection(dealer);
    WindowPlacement::show(form, dealer);
    if (qEnvironmentVariable("LAYOUT_PAGE") == u"archive")
        form.pnArxivClick();
    else
        form.pnTabloClick();
    return app.exec();
}
