// A manual look at the board through an exchange outage: logs dealer1 in on a copy of the demo
// exchange, shows the board on its second instrument, shuts the exchange two seconds later and
// opens it again after OUTAGE_SECONDS more (never when 0). Not a test; run it under Xvfb, a
// shot during the outage and one after:
//
//   OUTAGE_SECONDS=0 xshot board-outage.png 6 -- build/tests/ui/board/outageshot
//   OUTAGE_SECONDS=3 xshot board-back.png 12 -- build/tests/ui/board/outageshot
//
// The exchange is found as by the tests (EXCHANGE_*).

#include "boardfixture.h"
#include "startup/terminalapplication.h"
#include "ui/board/boardlayout.h"
#include "ui/board/tfrmtablo.h"
#include "ui/common/darkscheme.h"
#include "ui/common/datasetgrid.h"

#include <QTimer>

int main(int argc, char **argv) {
    TerminalApplication app(argc, argv);
    DarkScheme::apply(app);
    BoardFixture fixture;
    fixture.showBoard();
    fixture.board()->panels()->cxGridInst->setCurrentRow(1);
    const int outage = qEnvironmentVariableIntValue("OUTAGE_SECONDS");
    QTimer::singleShot(2000, [&fixture, outage] {
        fixture.shutExchange();
        if (outage > 0)
            QTimer::singleShot(outage * 1000, [&fixture] { fixture.reopenExchange(); });
    });
    const int code = app.exec();
    fixture.reopenExchange();
    return code;
}
