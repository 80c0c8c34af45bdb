#include "core/dealersection.h"
#include "core/globalvars.h"
#include "core/inifile.h"
#include "db/dberror.h"
#include "db/tdm.h"
#include "platform/recordingmessagebox.h"
#include "terminalfixture.h"
#include "ui/archive/archivecolumns.h"
#include "ui/archive/archivegrid.h"
#include "ui/archive/datebox.h"
#include "ui/archive/tfrmbitim.h"
#include "ui/board/boardlayout.h"
#include "ui/board/boardviews.h"
#include "ui/board/tfrmtablo.h"
#include "ui/common/clicklabel.h"
#include "ui/common/datasettablemodel.h"
#include "ui/common/gridlayoutmemory.h"
#include "ui/main/homepicture.h"
#include "ui/main/tmainform.h"
#include "ui/main/windowplacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace {

const QString LongName = QStringLiteral("Абдурахмонов Бахтиёр Рустамович");

// As a dealer's hand does it: the right edge of the column's header pulled sideways.
void dragColumnEdge(DatasetGrid *grid, int column, int by) {
    QHeaderView *header = grid->horizontalHeader();
    const QPoint edge(header->sectionViewportPosition(column) + header->sectionSize(column) - 1,
                      header->height() - 4);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(header->viewport(), edge + QPoint(by, 0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, edge + QPoint(by, 0));
}

// What the dealer changed, to be found again at the next login.
struct Arrangement {
    QList<int> instOrder;
    int dealsWidth = 0;
    int instrument = 0;
    QList<int> archiveOrder;
    int archiveWidth = 0;
    QRect place;
};

} // namespace

class TestMainForm : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_box = RecordingMessageBox::install(); }
    void init();
    void cleanup();

    void statusLineNamesParticipantTraderAndState();
    void participantWithoutRowShowsAnEmptyName();
    void addressLineOpensAndClosesThePageMenu();
    void pagesOpenOnTopOfEachOther();
    void keyboardReachesEveryPageAndTheExit();
    void closingWritesTheLogoutAndRemovesTheWorkingRow();
    void closingWithoutUserCodeWritesNothing();
    void participantCodeZeroClosesAtFirstShow();
    void failedLogoutRecordKeepsTheWindowOpen();
    void closingAfterALostConnectionBindsAgainAndLogsOut();
    void unreachableDatabaseNeedsASecondConfirmedClose();
    void databaseBackByTheSecondCloseGetsTheLogout();
    void unreachableDatabaseIsReportedAtFirstShow();
    void nextLoginFindsTheWindowsAsTheDealerLeftThem();
    void damagedSectionLeavesTheWindowsAsBuilt_data();
    void damagedSectionLeavesTheWindowsAsBuilt();

private:
    int logInDealer();
    Arrangement arrangeAndClose();
    QString count(const QString &sql) { return m_fixture->scalar(sql); }

    RecordingMessageBox *m_box = nullptr;
    std::unique_ptr<TerminalFixture> m_fixture;
};

void TestMainForm::init() {
    if (!TestExchange::available())
        QSKIP("no exchange cluster");
    m_box->clear();
    m_fixture = std::make_unique<TerminalFixture>();
    m_fixture->prepareLogin();
}

void TestMainForm::cleanup() {
    m_fixture.reset();
    FrmTablo = nullptr;
    FrmBitim = nullptr;
}

int TestMainForm::logInDealer() {
    const int code = m_fixture->addDealer(QStringLiteral("dealer"), QStringLiteral("Parol-1"), LongName);
    if (!m_fixture->logIn(QStringLiteral("dealer"), QStringLiteral("Parol-1")))
        return 0;
    return code;
}

void TestMainForm::statusLineNamesParticipantTraderAndState() {
    QVERIFY(logInDealer() > 0);
    TMainForm form;
    form.show();
    QVERIFY(form.isVisible());
    QCOMPARE(form.windowTitle(), QStringLiteral("Деривативы"));
    QCOMPARE(form.pnFooter->text(), QStringLiteral("Банк:  [") + TerminalFixture::participantName() +
                                        QStringLiteral(" ]\t\t\t Трейдер:  [") + LongName.left(20) +
                                        QStringLiteral("]\t\t\tСостояние системы: [") + AppUser.tb_sost +
                                        QStringLiteral("]"));
    QVERIFY(!AppUser.tb_sost.isEmpty());
    QVERIFY(m_box->shown().isEmpty());
}

void TestMainForm::participantWithoutRowShowsAnEmptyName() {
    QVERIFY(logInDealer() > 0);
    AppUser.us_ccl = 99999;
    TMainForm form;
    form.show();
    QVERIFY(form.pnFooter->text().startsWith(QStringLiteral("Банк:  [ ]\t\t\t Трейдер:  [")));
    QVERIFY(form.isVisible());
}

void TestMainForm::addressLineOpensAndClosesThePageMenu() {
    QVERIFY(logInDealer() > 0);
    TMainForm form;
    form.show();
    QCOMPARE(form.pnPage_URI->text(),
             QStringLiteral("   wss://swap.ardvalia-fx.com:1524/swap/trading/tablo"));
    QCOMPARE(form.pnPage_Title->text(), QStringLiteral("Табло торгов"));
    QVERIFY(!form.pnMenu->isVisible());
    QCOMPARE(form.pnMenu->geometry(), QRect(312, 53, 305, 116));
    QCOMPARE(form.pnTablo->geometry().size(), QSize(292, 32));
    QCOMPARE(form.pnArxiv->geometry().top(), 42);
    QCOMPARE(form.pnClose->geometry().top(), 79);

    QTest::mouseClick(form.pnPage_URI, Qt::LeftButton);
    QVERIFY(form.pnMenu->isVisible());
    QTest::mouseClick(form.pnPage_URI, Qt::LeftButton);
    QVERIFY(!form.pnMenu->isVisible());

    QTest::mouseClick(form.pnPage_URI, Qt::LeftButton);
    QTest::mouseClick(form.pnArxiv, Qt::LeftButton);
    QVERIFY(!form.pnMenu->isVisible());
    QCOMPARE(form.pnPage_URI->text(), QStringLiteral("   wss://swap.ardvalia-fx.com:1524/swap/archivedeals"));
    QCOMPARE(form.pnPage_Title->text(), QStringLiteral("Архив сделок"));
    QTest::mouseClick(form.pnPage_URI, Qt::LeftButton);
    QVERIFY(form.pnMenu->isVisible());
    QCOMPARE(form.childAt(form.pnMenu->geometry().center() + QPoint(0, -37)), form.pnTablo);
}

void TestMainForm::pagesOpenOnTopOfEachOther() {
    QVERIFY(logInDealer() > 0);
    TMainForm form;
    form.resize(1200, 700);
    form.show();
    const QPoint middle = form.pnContent->rect().center();
    auto pageAt = [&] {
        QWidget *w = form.pnContent->childAt(middle);
        while (w && w->parentWidget() != form.pnContent)
            w = w->parentWidget();
        return w;
    };
    QCOMPARE(pageAt(), static_cast<QWidget *>(form.ImgHomePage));

    form.pnTabloClick();
    TFrmTablo *first = FrmTablo;
    form.pnTabloClick();
    TFrmTablo *second = FrmTablo;
    QVERIFY(first && second && first != second);
    QCOMPARE(form.pnContent->findChildren<TFrmTablo *>(Qt::FindDirectChildrenOnly).size(), 2);
    QCOMPARE(second->geometry(), form.pnContent->rect());
    QCOMPARE(pageAt(), static_cast<QWidget *>(second));
    QCOMPARE(form.pnPage_URI->text(), QStringLiteral("   wss://swap.ardvalia-fx.com:1524/swap/trading"));
    QCOMPARE(form.pnPage_Title->text(), QStringLiteral("Табло торгов"));

    form.pnArxivClick();
    QCOMPARE(pageAt(), static_cast<QWidget *>(FrmBitim));
    QVERIFY(!FrmBitim->isWindow());
    QCOMPARE(form.pnContent->findChildren<TFrmTablo *>(Qt::FindDirectChildrenOnly).size(), 2);
}

// A dealer without a mouse: Tab reaches the address line and the exit, Enter or Space opens the
// menu on its first entry, Escape closes it again, and every entry works from the keyboard.
void TestMainForm::keyboardReachesEveryPageAndTheExit() {
    const int code = logInDealer();
    QVERIFY(code > 0);
    TMainForm form;
    form.resize(1200, 700);
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const auto tabTo = [&form](QWidget *target) {
        for (int i = 0; i < 60 && QApplication::focusWidget() != target; ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form, Qt::Key_Tab);
        return QApplication::focusWidget() == target;
    };
    QVERIFY(tabTo(form.pnPage_URI));
    QVERIFY(tabTo(form.pnTool_Menu));
    QVERIFY(tabTo(form.pnPage_URI));

    QTest::keyClick(form.pnPage_URI, Qt::Key_Return);
    QVERIFY(form.pnMenu->isVisible());
    QCOMPARE(QApplication::focusWidget(), form.pnTablo);
    QTest::keyClick(form.pnTablo, Qt::Key_Escape);
    QVERIFY(!form.pnMenu->isVisible());
    QCOMPARE(QApplication::focusWidget(), form.pnPage_URI);

    QTest::keyClick(form.pnPage_URI, Qt::Key_Space);
    QTest::keyClick(form.pnTablo, Qt::Key_Return);
    QVERIFY(!form.pnMenu->isVisible());
    QVERIFY(FrmTablo);
    QCOMPARE(form.pnPage_Title->text(), QStringLiteral("Табло торгов"));

    QVERIFY(tabTo(form.pnPage_URI));
    QTest::keyClick(form.pnPage_URI, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(QApplication::focusWidget(), form.pnTablo);
    QTest::keyClick(form.pnTablo, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.pnArxiv);
    QTest::keyClick(form.pnArxiv, Qt::Key_Return);
    QVERIFY(FrmBitim);
    QCOMPARE(form.pnPage_Title->text(), QStringLiteral("Архив сделок"));

    QVERIFY(tabTo(form.pnTool_Menu));
    QTest::keyClick(form.pnTool_Menu, Qt::Key_Return);
    QVERIFY(!form.isVisible());
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM d_work WHERE wr_userid = %1").arg(code)),
             QStringLiteral("0"));
}

void TestMainForm::closingWritesTheLogoutAndRemovesTheWorkingRow() {
    const int code = logInDealer();
    QVERIFY(code > 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM d_work WHERE wr_userid = %1").arg(code)),
             QStringLiteral("1"));
    {
        TMainForm form;
        form.show();
        QTest::mouseClick(form.pnTool_Menu, Qt::LeftButton);
        QVERIFY(!form.isVisible());
    }
    QCOMPARE(count(QStringLiteral(
                 "SELECT pr_buid || '/' || pr_ccl || '/' || pr_user FROM d_prot WHERE pr_type = 8")),
             QStringLiteral("-1/%1/%2").arg(TerminalFixture::Participant).arg(code));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM d_prot WHERE pr_type = 8")), QStringLiteral("1"));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM d_work WHERE wr_userid = %1").arg(code)),
             QStringLiteral("0"));
    QVERIFY(m_box->shown().isEmpty());
}

void TestMainForm::closingWithoutUserCodeWritesNothing() {
    const int code = logInDealer();
    QVERIFY(code > 0);
    AppUser.us_cod = 0;
    TMainForm form;
    form.show();
    QVERIFY(form.close());
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM d_prot WHERE pr_type = 8")), QStringLiteral("0"));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM d_work WHERE wr_userid = %1").arg(code)),
             QStringLiteral("1"));
}

void TestMainForm::participantCodeZeroClosesAtFirstShow() {
    const int code = logInDealer();
    QVERIFY(code > 0);
    AppUser.us_ccl = 0;
    TMainForm form;
    form.show();
    QVERIFY(!form.isVisible());
    QVERIFY(m_box->shown().isEmpty());
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM d_work WHERE wr_userid = %1").arg(code)),
             QStringLiteral("0"));
}

void TestMainForm::failedLogoutRecordKeepsTheWindowOpen() {
    const int code = logInDealer();
    QVERIFY(code > 0);
    TMainForm form;
    form.show();
    m_fixture->exec(
        QStringLiteral("ALTER PROCEDURE public.dpr_insertprot(numeric, numeric, numeric, numeric, "
                       "numeric, numeric, text, text) RENAME TO dpr_insertprot_away"));
    m_fixture->exec(
        QStringLiteral("ALTER PROCEDURE public.dpr_insertprot(text, text, text, text, text, numeric, "
                       "text, text) RENAME TO dpr_insertprot_gone"));
    QVERIFY(!form.close());
    QVERIFY(form.isVisible());
    QCOMPARE(m_box->shown().size(), 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM d_work WHERE wr_userid = %1").arg(code)),
             QStringLiteral("1"));
}

void TestMainForm::closingAfterALostConnectionBindsAgainAndLogsOut() {
    const int code = logInDealer();
    QVERIFY(code > 0);
    TMainForm form;
    form.show();
    m_fixture->loseTerminalSession();
    QVERIFY(form.close());
    QVERIFY(m_box->shown().isEmpty());
    QCOMPARE(
        count(QStringLiteral("SELECT count(*) FROM d_prot WHERE pr_type = 8 AND pr_user = %1").arg(code)),
        QStringLiteral("1"));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM d_work WHERE wr_userid = %1").arg(code)),
             QStringLiteral("0"));
}

void TestMainForm::unreachableDatabaseNeedsASecondConfirmedClose() {
    const int code = logInDealer();
    QVERIFY(code > 0);
    TMainForm form;
    form.show();
    m_fixture->makeDatabaseUnreachable();
    m_fixture->loseTerminalSession();

    QVERIFY(!form.close());
    QCOMPARE(m_box->shown().size(), 1);
    QVERIFY(!m_box->shown().last().confirmation);
    QVERIFY(m_box->lastText().startsWith(QStringLiteral("Связь с торговой системой не восстановлена")));

    // Cancel keeps the window; Yes ends the program without the record.
    QVERIFY(!form.close());
    QCOMPARE(m_box->shown().size(), 2);
    QVERIFY(m_box->shown().last().confirmation);
    QVERIFY(form.isVisible());
    m_box->setNextAnswer(true);
    QVERIFY(form.close());
    QCOMPARE(m_box->shown().size(), 3);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM d_prot WHERE pr_type = 8")), QStringLiteral("0"));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM d_work WHERE wr_userid = %1").arg(code)),
             QStringLiteral("1"));
}

void TestMainForm::databaseBackByTheSecondCloseGetsTheLogout() {
    const int code = logInDealer();
    QVERIFY(code > 0);
    TMainForm form;
    form.show();
    const QString reachable = DM->Conn.connectString();
    m_fixture->makeDatabaseUnreachable();
    m_fixture->loseTerminalSession();
    QVERIFY(!form.close());
    QCOMPARE(m_box->shown().size(), 1);

    DM->Conn.setConnectString(reachable);
    QVERIFY(form.close());
    QCOMPARE(m_box->shown().size(), 1);
    QCOMPARE(
        count(QStringLiteral("SELECT count(*) FROM d_prot WHERE pr_type = 8 AND pr_user = %1").arg(code)),
        QStringLiteral("1"));
}

void TestMainForm::unreachableDatabaseIsReportedAtFirstShow() {
    delete DM;
    DM = new TDM;
    DM->Conn.setConnectString(QStringLiteral("DERIVA/TRADER@%1:1:BIRJADB").arg(m_fixture->host()));
    AppUser.us_ccl = 0;
    TMainForm form;
    form.show();
    // The participant check does not run: the window stays open.
    QVERIFY(form.isVisible());
    QCOMPARE(m_box->shown().size(), 1);
    const QString ours = QStringLiteral("Нет соединения: Не удалось подключиться к серверу БД: ");
    QVERIFY(m_box->lastText().startsWith(ours));
    QVERIFY(m_box->lastText().size() > ours.size());

    QVERIFY_THROWS_EXCEPTION(DbError, form.SetVars());
    QCOMPARE(form.pnFooter->text(), QStringLiteral("База HE соединена"));
}

Arrangement TestMainForm::arrangeAndClose() {
    Arrangement done;
    TMainForm form;
    form.setDealerSection(TDealerSection::ofLastLogin(m_fixture->settingsPath()));
    form.setGeometry(40, 30, 1400, 860);
    form.show();
    form.pnTabloClick();
    BoardLayout *board = FrmTablo->panels();
    if (FrmTablo->views()->instModel()->rowCount() < 2)
        return done;
    board->cxGridInst->horizontalHeader()->moveSection(0, 1);
    done.instOrder = board->cxGridInst->columnOrder();
    dragColumnEdge(board->cxGridDeals, 1, 35);
    done.dealsWidth = board->cxGridDeals->columnWidth(1);
    QTest::mouseClick(board->btnBig, Qt::LeftButton);
    board->cxGridInst->setCurrentRow(1);
    done.instrument = FrmTablo->views()->currentInstrument();

    form.pnArxivClick();
    ArchiveGrid *archive = FrmBitim->cxGrid1;
    QTest::mouseClick(FrmBitim->chbShowOneDay, Qt::LeftButton);
    archive->columnsMenu()->actions().at(5)->trigger();
    // A column taken to another band goes back to its own; inside the band it stays.
    archive->horizontalHeader()->moveSection(0, 8);
    archive->horizontalHeader()->moveSection(8, 10);
    done.archiveOrder = archive->columnOrder();
    dragColumnEdge(archive, 3, -20);
    done.archiveWidth = archive->columnWidth(3);

    form.setGeometry(60, 50, 1100, 700);
    done.place = form.geometry();
    form.close();
    return done;
}

void TestMainForm::nextLoginFindsTheWindowsAsTheDealerLeftThem() {
    QVERIFY(logInDealer() > 0);
    const Arrangement left = arrangeAndClose();
    QVERIFY2(left.instrument > 0, "the exchange has fewer than two instruments");
    QCOMPARE(left.archiveOrder.mid(0, 12), QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 8, 11}));
    FrmTablo = nullptr;
    FrmBitim = nullptr;

    QVERIFY(m_fixture->logIn(QStringLiteral("dealer"), QStringLiteral("Parol-1")));
    const TDealerSection dealer = TDealerSection::ofLastLogin(m_fixture->settingsPath());
    TMainForm form;
    form.setDealerSection(dealer);
    WindowPlacement::show(form, dealer);
    QCOMPARE(form.geometry(), left.place);
    form.pnTabloClick();
    BoardLayout *board = FrmTablo->panels();
    QCOMPARE(board->cxGridInst->columnOrder(), left.instOrder);
    QCOMPARE(board->cxGridDeals->columnWidth(1), left.dealsWidth);
    QCOMPARE(board->pnAcc->height(), int(BoardLayout::AccountsExpanded));
    QCOMPARE(FrmTablo->views()->currentInstrument(), left.instrument);

    form.pnArxivClick();
    ArchiveGrid *archive = FrmBitim->cxGrid1;
    QVERIFY(!FrmBitim->chbShowOneDay->isChecked());
    QVERIFY(FrmBitim->cxFROM->isEnabled());
    QVERIFY(archive->isColumnHidden(5));
    QVERIFY(!archive->columnsMenu()->actions().at(5)->isChecked());
    QCOMPARE(archive->columnOrder(), left.archiveOrder);
    QCOMPARE(archive->columnWidth(3), left.archiveWidth);
    form.close();
}

void TestMainForm::damagedSectionLeavesTheWindowsAsBuilt_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    const QString own = QStringLiteral("LAYOUT dealer");
    QStringList archive = GridLayoutMemory::columnNames(ArchiveColumns::columns());
    archive.swapItemsAt(0, archive.size() - 1);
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
    QTest::newRow("another dealer's section") << "LAYOUT other"
                                              << "ACCOUNTS_HEIGHT"
                                              << "160";
}

void TestMainForm::damagedSectionLeavesTheWindowsAsBuilt() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QVERIFY(logInDealer() > 0);
    TIniFile file(m_fixture->settingsPath());
    QVERIFY(file.writeStrings(section,
                              {{key, value}, {QStringLiteral("WINDOW_MAXIMIZED"), QStringLiteral("0")}}));

    const TDealerSection dealer = TDealerSection::ofLastLogin(m_fixture->settingsPath());
    TMainForm form;
    form.setDealerSection(dealer);
    WindowPlacement::show(form, dealer);
    QVERIFY(form.isMaximized());
    form.pnTabloClick();
    BoardLayout *board = FrmTablo->panels();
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
    QCOMPARE(FrmTablo->views()->currentInstrument(), int(FrmTablo->views()->instModel()->keyAt(0)));

    form.pnArxivClick();
    ArchiveGrid *archive = FrmBitim->cxGrid1;
    QVERIFY(FrmBitim->chbShowOneDay->isChecked());
    QVERIFY(!FrmBitim->cxFROM->isEnabled());
    for (int c = 0; c < archive->datasetModel()->columnCount(); ++c) {
        QCOMPARE(archive->columnOrder().at(c), c);
        QVERIFY(!archive->isColumnHidden(c));
    }
    QVERIFY(archive->pinnedWidths().isEmpty());
}

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
