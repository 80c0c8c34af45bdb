/*
 * Logs a real dealer in against the test exchange, rearranges the board, the archive and the main
 * window as a dealer would, closes the form and logs in again to check that every change comes
 * back from the dealer's layout section. A second, data-driven test writes one bad key into the
 * settings file. It then expects every grid, the accounts panel, the instrument, the archive mode
 * and the window as the form builds them, so one bad key voids the whole section. The page globals
 * FrmTablo and FrmBitim are cleared between forms and after each test.
 */
#include "core/dealersection.h"
#include "core/globalvars.h"
#include "core/inifile.h"
#include "platform/recordingmessagebox.h"
#include "terminalfixture.h"
#include "ui/archive/archivecolumns.h"
#include "ui/archive/archivegrid.h"
#include "ui/archive/datebox.h"
#include "ui/archive/tfrmbitim.h"
#include "ui/board/boardlayout.h"
#include "ui/board/boardviews.h"
#include "ui/board/tfrmtablo.h"
#include "ui/common/datasettablemodel.h"
#include "ui/common/gridlayoutmemory.h"
#include "ui/main/tmainform.h"
#include "ui/main/windowplacement.h"

#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace {

// As a dealer's hand does it: the right edge of the column's header pulled sideways.
void dragColumnEdge(DatasetGrid *grid, int column, int by) {
    QHeaderView *header = grid->horizontalHeader();
    // The press point sits one pixel inside the section's right edge and four pixels above the
    // header's bottom, where the header offers its resize handle; for a section at viewport x 100
    // with width 80 that is x 179.
    const QPoint edge(header->sectionViewportPosition(column) + header->sectionSize(column) - 1,
                      header->height() - 4);
    // Press, move and release all go to the header's viewport; the release at edge + by ends the
    // drag, so the width changes by about by, and callers read the width back rather than assume
    // it.
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(header->viewport(), edge + QPoint(by, 0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, edge + QPoint(by, 0));
}

// What the dealer changed, to be found again at the next login.
struct Arrangement {
    // Logical indices of the instruments grid in visual order after the move.
    QList<int> instOrder;
    // Width of deals column 1 as read back after the drag, not the width asked for.
    int dealsWidth = 0;
    // Key of the board's current instrument after row 1 was chosen; it stays 0 when the exchange
    // has fewer than two instruments.
    int instrument = 0;
    QList<int> archiveOrder;
    int archiveWidth = 0;
    // Geometry the form had when closed; WindowPlacement::show at the next login must reproduce it
    // exactly.
    QRect place;
};

} // namespace

// A dealer finds the board, the archive and the main window at the next login as they were
// left; a section that does not fit them leaves them as built.
class TestDealerLayout : public QObject {
    Q_OBJECT

private slots:
    // Installed once for the whole run, so no test waits on a real message box.
    void initTestCase() { RecordingMessageBox::install(); }
    void init();
    void cleanup();

    void nextLoginFindsTheWindowsAsTheDealerLeftThem();
    void damagedSectionLeavesTheWindowsAsBuilt_data();
    void damagedSectionLeavesTheWindowsAsBuilt();

private:
    bool logInDealer();
    Arrangement arrangeAndClose();

    // Made fresh in init and dropped in cleanup, so every test starts from a new login fixture.
    std::unique_ptr<TerminalFixture> m_fixture;
};

void TestDealerLayout::init() {
    if (!TestExchange::available())
        QSKIP("no exchange cluster");
    m_fixture = std::make_unique<TerminalFixture>();
    m_fixture->prepareLogin();
}

void TestDealerLayout::cleanup() {
    m_fixture.reset();
    // The globals still point at pages of the last form; clearing them keeps the next test from
    // reaching pages left over from an earlier form.
    FrmTablo = nullptr;
    FrmBitim = nullptr;
}

// The dealer is added before each login because every test gets a new fixture; false means the
// login failed.
bool TestDealerLayout::logInDealer() {
    m_fixture->addDealer(QStringLiteral("dealer"), QStringLiteral("Parol-1"), QStringLiteral("Дилер"));
    return m_fixture->logIn(QStringLiteral("dealer"), QStringLiteral("Parol-1"));
}

Arrangement TestDealerLayout::arrangeAndClose() {
    Arrangement done;
    TMainForm form;
    // The section is read as the last login left it, so the form starts from this dealer's saved
    // layout or from the built one.
    form.setDealerSection(TDealerSection::ofLastLogin(m_fixture->settingsPath()));
    form.setGeometry(40, 30, 1400, 860);
    form.show();
    form.pnTabloClick();
    BoardLayout *board = FrmTablo->panels();
    // Row 1 must exist for the instrument choice below; with fewer rows the empty Arrangement
    // comes back and the caller's instrument > 0 check fails with its message.
    if (FrmTablo->views()->instModel()->rowCount() < 2)
        return done;
    // Moving logical column 0 to visual place 1 swaps the first two columns, so the order starts
    // 1, 0.
    board->cxGridInst->horizontalHeader()->moveSection(0, 1);
    done.instOrder = board->cxGridInst->columnOrder();
    dragColumnEdge(board->cxGridDeals, 1, 35);
    done.dealsWidth = board->cxGridDeals->columnWidth(1);
    // The big button opens the accounts panel, which the next login must show at AccountsExpanded.
    QTest::mouseClick(board->btnBig, Qt::LeftButton);
    board->cxGridInst->setCurrentRow(1);
    done.instrument = FrmTablo->views()->currentInstrument();

    form.pnArxivClick();
    ArchiveGrid *archive = FrmBitim->cxGrid1;
    // Clearing the one-day box puts the archive into range mode, which the next login must show
    // with the start date enabled.
    QTest::mouseClick(FrmBitim->chbShowOneDay, Qt::LeftButton);
    // Triggering the sixth entry of the columns menu hides archive column 5.
    archive->columnsMenu()->actions().at(5)->trigger();
    // A column taken to another band goes back to its own; inside the band it stays.
    archive->horizontalHeader()->moveSection(0, 8);
    // After the first move is undone, logical 8 goes to visual place 10, so the visual order reads
    // 0..7, 9, 10, 8, 11 as the caller checks.
    archive->horizontalHeader()->moveSection(8, 10);
    done.archiveOrder = archive->columnOrder();
    dragColumnEdge(archive, 3, -20);
    done.archiveWidth = archive->columnWidth(3);

    // Set after the pages are arranged, so the stored geometry is the last one the form had.
    form.setGeometry(60, 50, 1100, 700);
    done.place = form.geometry();
    form.close();
    return done;
}

void TestDealerLayout::nextLoginFindsTheWindowsAsTheDealerLeftThem() {
    QVERIFY(logInDealer());
    const Arrangement left = arrangeAndClose();
    QVERIFY2(left.instrument > 0, "the exchange has fewer than two instruments");
    QCOMPARE(left.archiveOrder.mid(0, 12), QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 8, 11}));
    // Cleared before the second form, so its pages are found afresh and not through the first
    // form's pointers.
    FrmTablo = nullptr;
    FrmBitim = nullptr;

    QVERIFY(m_fixture->logIn(QStringLiteral("dealer"), QStringLiteral("Parol-1")));
    const TDealerSection dealer = TDealerSection::ofLastLogin(m_fixture->settingsPath());
    TMainForm form;
    form.setDealerSection(dealer);
    // Placement comes from the section before any page opens, and the geometry must match to the
    // pixel.
    WindowPlacement::show(form, dealer);
    QCOMPARE(form.geometry(), left.place);
    form.pnTabloClick();
    BoardLayout *board = FrmTablo->panels();
    QCOMPARE(board->cxGridInst->columnOrder(), left.instOrder);
    QCOMPARE(board->cxGridDeals->columnWidth(1), left.dealsWidth);
    // Compared with the constant the toggle gives, not with a remembered number.
    QCOMPARE(board->pnAcc->height(), int(BoardLayout::AccountsExpanded));
    QCOMPARE(FrmTablo->views()->currentInstrument(), left.instrument);

    form.pnArxivClick();
    ArchiveGrid *archive = FrmBitim->cxGrid1;
    // Range mode returns: the box stays clear and the start date can be edited.
    QVERIFY(!FrmBitim->chbShowOneDay->isChecked());
    QVERIFY(FrmBitim->cxFROM->isEnabled());
    QVERIFY(archive->isColumnHidden(5));
    QVERIFY(!archive->columnsMenu()->actions().at(5)->isChecked());
    QCOMPARE(archive->columnOrder(), left.archiveOrder);
    QCOMPARE(archive->columnWidth(3), left.archiveWidth);
    form.close();
}

// Each row names a section, one key and a bad value; the test also writes WINDOW_MAXIMIZED=0, a
// valid key that must be ignored with the rest.
void TestDealerLayout::damagedSectionLeavesTheWindowsAsBuilt_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    const QString own = QStringLiteral("LAYOUT dealer");
    QStringList archive = GridLayoutMemory::columnNames(ArchiveColumns::columns());
    archive.swapItemsAt(0, archive.size() - 1);
    // Swapping the first and last archive names and joining them as name:0;name:0 gives a value
    // shaped like a saved archive order, but with a column outside its band.
    const QString otherBand = archive.join(QStringLiteral(":0;")) + QStringLiteral(":0");
    QTest::newRow("instruments in words") << own << "GRID_INSTRUMENTS"
                                          << "wide columns please";
    QTest::newRow("instruments of another grid") << own << "GRID_INSTRUMENTS"
                                                 << "DE_ID:0;DE_KOL:90";
    QTest::newRow("deals with a bad width") << own << "GRID_DEALS"
                                            << ":::;;;:";
    QTest::newRow("archive column in another band") << own << "GRID_ARCHIVE" << otherBand;
    QTest::newRow("archive hides an unknown column") << own << "ARCHIVE_HIDDEN"
                                                     << "DE_SBANK,DE_NOPE";
    QTest::newRow("archive hides a column twice") << own << "ARCHIVE_HIDDEN"
                                                  << "DE_SBANK,DE_SBANK";
    QTest::newRow("archive mode not a flag") << own << "ARCHIVE_ONE_DAY"
                                             << "no";
    // Only the heights the accounts toggle produces are accepted, so 100 is refused even though it
    // parses.
    QTest::newRow("accounts height the toggle never gives") << own << "ACCOUNTS_HEIGHT"
                                                            << "100";
    QTest::newRow("accounts height in words") << own << "ACCOUNTS_HEIGHT"
                                              << "tall";
    QTest::newRow("instrument the exchange lacks") << own << "INSTRUMENT"
                                                   << "987654";
    QTest::newRow("instrument not a number") << own << "INSTRUMENT"
                                             << "USD/UZS";
    QTest::newRow("window off every screen") << own << "WINDOW"
                                             << "9000,9000,900,700";
    QTest::newRow("window too small to use") << own << "WINDOW"
                                             << "10,10,40,30";
    QTest::newRow("window in words") << own << "WINDOW"
                                     << "left,top,wide,high";
    // A valid value in another dealer's section must not reach this dealer.
    QTest::newRow("another dealer's section") << "LAYOUT other"
                                              << "ACCOUNTS_HEIGHT"
                                              << "160";
}

void TestDealerLayout::damagedSectionLeavesTheWindowsAsBuilt() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QVERIFY(logInDealer());
    TIniFile file(m_fixture->settingsPath());
    // With WINDOW_MAXIMIZED=0 next to the bad key, a window that still opens maximized shows the
    // whole section was dropped.
    QVERIFY(file.writeStrings(section,
                              {{key, value}, {QStringLiteral("WINDOW_MAXIMIZED"), QStringLiteral("0")}}));

    const TDealerSection dealer = TDealerSection::ofLastLogin(m_fixture->settingsPath());
    TMainForm form;
    form.setDealerSection(dealer);
    WindowPlacement::show(form, dealer);
    QVERIFY(form.isMaximized());
    form.pnTabloClick();
    BoardLayout *board = FrmTablo->panels();
    // Every board grid must keep its design order 0..n-1 and hold no pinned widths, whichever key
    // was damaged.
    for (DatasetGrid *grid : {board->cxGridInst, board->cxGridDeals, board->cxGridZSale, board->cxGridZBuy,
                              board->cxGridNoSys, board->cxGridAcc}) {
        const int columns = grid->datasetModel()->columnCount();
        QList<int> designOrder;
        for (int c = 0; c < columns; ++c)
            designOrder << c;
        QCOMPARE(grid->columnOrder(), designOrder);
        QVERIFY(grid->pinnedWidths().isEmpty());
    }
    QCOMPARE(board->pnAcc->height(), int(BoardLayout::AccountsCollapsed));
    // With no usable INSTRUMENT, the board selects the first key of the instruments model.
    QCOMPARE(FrmTablo->views()->currentInstrument(), int(FrmTablo->views()->instModel()->keyAt(0)));

    form.pnArxivClick();
    ArchiveGrid *archive = FrmBitim->cxGrid1;
    // One-day mode as built: the box is checked and the start date is disabled.
    QVERIFY(FrmBitim->chbShowOneDay->isChecked());
    QVERIFY(!FrmBitim->cxFROM->isEnabled());
    // Every archive column sits at its own index and none is hidden.
    for (int c = 0; c < archive->datasetModel()->columnCount(); ++c) {
        QCOMPARE(archive->columnOrder().at(c), c);
        QVERIFY(!archive->isColumnHidden(c));
    }
    QVERIFY(archive->pinnedWidths().isEmpty());
}

QTEST_MAIN(TestDealerLayout)
#include "tst_dealerlayout.moc"
