// A manual look at the certificate the board prints: logs dealer1 in on a copy of the demo
// exchange, shows the board on the first instrument with one of Азия Банк's deals and opens that
// deal's certificate with the deals grid's certificate command, leaving the preview open for a
// screenshot. Not a test; run it under Xvfb:
//
//   xshot board-certificate.png 10 -- build/tests/ui/board/certshot
//
// The exchange is found as by the tests (EXCHANGE_*).

#include "core/globalvars.h"
#include "db/tdm.h"
#include "terminalfixture.h"
#include "ui/board/boardactions.h"
#include "ui/board/boardlayout.h"
#include "ui/board/boardviews.h"
#include "ui/board/tfrmtablo.h"
#include "ui/common/darkscheme.h"
#include "ui/common/datasetgrid.h"
#include "ui/common/datasettablemodel.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <cstdio>

namespace {

// Moves the board to the first instrument holding a deal of the participant and onto that deal.
bool showOwnDeal(TFrmTablo &board, TerminalFixture &fixture) {
    DatasetTableModel *instruments = board.views()->instModel();
    for (int row = 0; row < instruments->rowCount(); ++row) {
        board.panels()->cxGridInst->setCurrentRow(row);
        board.RefreshData();
        DatasetTableModel *deals = board.views()->dealsModel();
        for (int deal = 0; deal < deals->rowCount(); ++deal) {
            const QString parties = QStringLiteral("SELECT count(*) FROM d_deals WHERE de_id = %1 AND %2 IN "
                                                   "(de_sbank, de_bbank)")
                                        .arg(deals->keyAt(deal))
                                        .arg(AppUser.us_ccl);
            if (fixture.scalar(parties).toInt() > 0) {
                board.panels()->cxGridDeals->setCurrentRow(deal);
                return true;
            }
        }
    }
    return false;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    DarkScheme::apply(app);
    TerminalFixture fixture;
    fixture.prepareLogin();
    if (!fixture.logIn(QStringLiteral("dealer1"), QStringLiteral("pass1")))
        return 2;
    // The participant record that the main window keeps open names the dealer.
    DM->SE_BANKNAME.close();
    DM->SE_BANKNAME.paramByName(QStringLiteral("P_CCL")).setAsInteger(AppUser.us_ccl);
    DM->SE_BANKNAME.open();

    TFrmTablo board;
    FrmTablo = &board;
    board.resize(1562, 911);
    board.show();
    if (!showOwnDeal(board, fixture)) {
        std::fprintf(stderr, "no deal of participant %d on the board\n", AppUser.us_ccl);
        return 3;
    }
    QTimer::singleShot(0, board.actions()->mniDealCertificate, &QAction::trigger);
    return app.exec();
}
