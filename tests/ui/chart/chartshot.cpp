// A manual look at the swap-points chart: logs dealer1 in on a copy of the demo exchange,
// shows the board on its first instrument and opens the chart from the instruments list's
// menu, leaving both open for a screenshot. Not a test; run it under Xvfb:
//
//   xshot board-chart.png 10 -- build/tests/ui/chart/chartshot
//
// The exchange is found as by the tests (EXCHANGE_*).

#include "terminalfixture.h"
#include "ui/board/boardactions.h"
#include "ui/board/tfrmtablo.h"
#include "ui/chart/tfrmchart.h"
#include "ui/common/darkscheme.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    DarkScheme::apply(app);
    TerminalFixture fixture;
    fixture.prepareLogin();
    if (!fixture.logIn(QStringLiteral("dealer1"), QStringLiteral("pass1")))
        return 2;
    TFrmTablo board;
    FrmTablo = &board;
    board.resize(1562, 911);
    board.show();
    QTimer::singleShot(0, board.actions()->mniChart, &QAction::trigger);
    QTimer::singleShot(200, &board, [&board] { board.chart()->move(500, 200); });
    return app.exec();
}
