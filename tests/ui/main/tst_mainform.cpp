/*
 * Exercises the main window after a real dealer login: the status footer, the address line with
 * its page menu, how board and archive pages stack in the content area, keyboard reach, and what
 * closing writes to the database. A normal close leaves a d_prot row with pr_type 8 and removes
 * the dealer's d_work row. A zero user code, a zero participant, a failed record call, a lost
 * session and an unreachable database each change that outcome. Message boxes go to one
 * RecordingMessageBox that init clears and each test checks; the fixture and the page globals are
 * renewed for every test.
 */
#include "core/globalvars.h"
#include "db/dberror.h"
#include "db/tdm.h"
#include "platform/recordingmessagebox.h"
#include "terminalfixture.h"
#include "ui/archive/tfrmbitim.h"
#include "ui/board/tfrmtablo.h"
#include "ui/common/clicklabel.h"
#include "ui/main/homepicture.h"
#include "ui/main/tmainform.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QTest>

namespace {

// Longer than 20 characters, so the footer's cut to the first 20 can be seen.
const QString LongName = QStringLiteral("Абдурахмонов Бахтиёр Рустамович");

} // namespace

class TestMainForm : public QObject {
    Q_OBJECT

private slots:
    // The recorder install returns lives for the whole run and is only cleared per test.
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

private:
    int logInDealer();
    // Runs the query through the fixture and returns its single value as text, so counts are
    // compared with strings such as "0".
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

// Returns the new dealer's user code, or 0 when the login fails, so callers check > 0.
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
    // Footer layout: the name in brackets with a space before the closing one, three tabs between
    // fields, the trader cut to 20 characters and the system state from AppUser.tb_sost.
    QCOMPARE(form.pnFooter->text(), QStringLiteral("Банк:  [") + TerminalFixture::participantName() +
                                        QStringLiteral(" ]\t\t\t Трейдер:  [") + LongName.left(20) +
                                        QStringLiteral("]\t\t\tСостояние системы: [") + AppUser.tb_sost +
                                        QStringLiteral("]"));
    // Stops the comparison above from passing with an empty state on both sides.
    QVERIFY(!AppUser.tb_sost.isEmpty());
    QVERIFY(m_box->shown().isEmpty());
}

void TestMainForm::participantWithoutRowShowsAnEmptyName() {
    QVERIFY(logInDealer() > 0);
    // A participant code with no row: the name prints empty, giving "[ ]", and the window stays
    // open.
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
    // The menu starts hidden, while its geometry and the entries' places are pinned to exact
    // pixels.
    QVERIFY(!form.pnMenu->isVisible());
    QCOMPARE(form.pnMenu->geometry(), QRect(312, 53, 305, 116));
    QCOMPARE(form.pnTablo->geometry().size(), QSize(292, 32));
    QCOMPARE(form.pnArxiv->geometry().top(), 42);
    QCOMPARE(form.pnClose->geometry().top(), 79);

    // Each click on the address line toggles the menu.
    QTest::mouseClick(form.pnPage_URI, Qt::LeftButton);
    QVERIFY(form.pnMenu->isVisible());
    QTest::mouseClick(form.pnPage_URI, Qt::LeftButton);
    QVERIFY(!form.pnMenu->isVisible());

    QTest::mouseClick(form.pnPage_URI, Qt::LeftButton);
    // Choosing an entry hides the menu and switches the address line and title to that page.
    QTest::mouseClick(form.pnArxiv, Qt::LeftButton);
    QVERIFY(!form.pnMenu->isVisible());
    QCOMPARE(form.pnPage_URI->text(), QStringLiteral("   wss://swap.ardvalia-fx.com:1524/swap/archivedeals"));
    QCOMPARE(form.pnPage_Title->text(), QStringLiteral("Архив сделок"));
    QTest::mouseClick(form.pnPage_URI, Qt::LeftButton);
    QVERIFY(form.pnMenu->isVisible());
    // The point 37 pixels above the menu's centre must still be the board entry after a page
    // change.
    QCOMPARE(form.childAt(form.pnMenu->geometry().center() + QPoint(0, -37)), form.pnTablo);
}

void TestMainForm::pagesOpenOnTopOfEachOther() {
    QVERIFY(logInDealer() > 0);
    TMainForm form;
    form.resize(1200, 700);
    form.show();
    const QPoint middle = form.pnContent->rect().center();
    // Walks up from the deepest widget under the centre to the direct child of pnContent, which is
    // the page on top.
    auto pageAt = [&] {
        QWidget *w = form.pnContent->childAt(middle);
        while (w && w->parentWidget() != form.pnContent)
            w = w->parentWidget();
        return w;
    };
    // Before any page opens, the home picture fills the content area.
    QCOMPARE(pageAt(), static_cast<QWidget *>(form.ImgHomePage));

    form.pnTabloClick();
    TFrmTablo *first = FrmTablo;
    // Each click builds a new board page and points FrmTablo at it; the earlier one stays as a
    // sibling below it.
    form.pnTabloClick();
    TFrmTablo *second = FrmTablo;
    QVERIFY(first && second && first != second);
    QCOMPARE(form.pnContent->findChildren<TFrmTablo *>(Qt::FindDirectChildrenOnly).size(), 2);
    QCOMPARE(second->geometry(), form.pnContent->rect());
    QCOMPARE(pageAt(), static_cast<QWidget *>(second));
    QCOMPARE(form.pnPage_URI->text(), QStringLiteral("   wss://swap.ardvalia-fx.com:1524/swap/trading"));
    QCOMPARE(form.pnPage_Title->text(), QStringLiteral("Табло торгов"));

    // The archive opens on top inside pnContent, not as a window of its own, and both boards
    // remain.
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
    // Presses Tab on the focused widget, or on the form when nothing has focus, at most 60 times,
    // and reports whether target got focus; the cap ends the loop when target is not in the tab
    // chain.
    const auto tabTo = [&form](QWidget *target) {
        for (int i = 0; i < 60 && QApplication::focusWidget() != target; ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form, Qt::Key_Tab);
        return QApplication::focusWidget() == target;
    };
    QVERIFY(tabTo(form.pnPage_URI));
    QVERIFY(tabTo(form.pnTool_Menu));
    // Reaching the exit and then the address line again shows that the tab chain cycles through
    // both.
    QVERIFY(tabTo(form.pnPage_URI));

    // Return opens the menu and moves focus to its first entry; Escape closes it and gives focus
    // back to the address line.
    QTest::keyClick(form.pnPage_URI, Qt::Key_Return);
    QVERIFY(form.pnMenu->isVisible());
    QCOMPARE(QApplication::focusWidget(), form.pnTablo);
    QTest::keyClick(form.pnTablo, Qt::Key_Escape);
    QVERIFY(!form.pnMenu->isVisible());
    QCOMPARE(QApplication::focusWidget(), form.pnPage_URI);

    // Space opens the menu as well, and Return on the board entry opens that page and closes the
    // menu.
    QTest::keyClick(form.pnPage_URI, Qt::Key_Space);
    QTest::keyClick(form.pnTablo, Qt::Key_Return);
    QVERIFY(!form.pnMenu->isVisible());
    QVERIFY(FrmTablo);
    QCOMPARE(form.pnPage_Title->text(), QStringLiteral("Табло торгов"));

    QVERIFY(tabTo(form.pnPage_URI));
    // Keypad Enter is a different key from Return and must open the menu the same way.
    QTest::keyClick(form.pnPage_URI, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(QApplication::focusWidget(), form.pnTablo);
    // Tab moves between the menu entries.
    QTest::keyClick(form.pnTablo, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.pnArxiv);
    QTest::keyClick(form.pnArxiv, Qt::Key_Return);
    QVERIFY(FrmBitim);
    QCOMPARE(form.pnPage_Title->text(), QStringLiteral("Архив сделок"));

    QVERIFY(tabTo(form.pnTool_Menu));
    // Return on the exit closes the form, and the d_work row goes as it does with a mouse close.
    QTest::keyClick(form.pnTool_Menu, Qt::Key_Return);
    QVERIFY(!form.isVisible());
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM d_work WHERE wr_userid = %1").arg(code)),
             QStringLiteral("0"));
}

void TestMainForm::closingWritesTheLogoutAndRemovesTheWorkingRow() {
    const int code = logInDealer();
    QVERIFY(code > 0);
    // A login alone leaves exactly one d_work row for the dealer.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM d_work WHERE wr_userid = %1").arg(code)),
             QStringLiteral("1"));
    {
        // Scoped so the form is destroyed before the database is read.
        TMainForm form;
        form.show();
        QTest::mouseClick(form.pnTool_Menu, Qt::LeftButton);
        QVERIFY(!form.isVisible());
    }
    // The row carries -1, the participant and the user code, joined by slashes.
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
    // With a zero user code the close succeeds without writing, and the login's d_work row stays.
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
    // A zero participant closes the window on its first show, with no message, and still removes
    // the d_work row.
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
    // Both overloads of the procedure are renamed, so neither signature is left for the record
    // call; the close is then refused with one message and the d_work row is kept.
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
    // Drops the terminal session; close binds again by itself, writes the row for this user and
    // shows nothing.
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

    // With the database unreachable, the first close is refused with a plain message.
    QVERIFY(!form.close());
    QCOMPARE(m_box->shown().size(), 1);
    QVERIFY(!m_box->shown().last().confirmation);
    QVERIFY(m_box->lastText().startsWith(QStringLiteral("Связь с торговой системой не восстановлена")));

    // Cancel keeps the window; Yes ends the program without the record.
    QVERIFY(!form.close());
    // The second close asks for confirmation, and the default answer keeps the window.
    QCOMPARE(m_box->shown().size(), 2);
    QVERIFY(m_box->shown().last().confirmation);
    QVERIFY(form.isVisible());
    // Answering yes to the third box lets the close succeed; no d_prot row is written and the
    // d_work row remains.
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
    // Kept so the connection can be made reachable again between the two closes.
    const QString reachable = DM->Conn.connectString();
    m_fixture->makeDatabaseUnreachable();
    m_fixture->loseTerminalSession();
    QVERIFY(!form.close());
    QCOMPARE(m_box->shown().size(), 1);

    // Restored before the second close, which then writes the record with no second message.
    DM->Conn.setConnectString(reachable);
    QVERIFY(form.close());
    QCOMPARE(m_box->shown().size(), 1);
    QCOMPARE(
        count(QStringLiteral("SELECT count(*) FROM d_prot WHERE pr_type = 8 AND pr_user = %1").arg(code)),
        QStringLiteral("1"));
}

void TestMainForm::unreachableDatabaseIsReportedAtFirstShow() {
    // A fresh TDM replaces the data module, so only the connect string below is used.
    delete DM;
    DM = new TDM;
    DM->Conn.setConnectString(QStringLiteral("DERIVA/TRADER@%1:1:BIRJADB").arg(m_fixture->host()));
    // A zero participant, which closes the window at first show when the database can be reached.
    AppUser.us_ccl = 0;
    TMainForm form;
    form.show();
    // The participant check does not run: the window stays open.
    QVERIFY(form.isVisible());
    QCOMPARE(m_box->shown().size(), 1);
    const QString ours = QStringLiteral("Нет соединения: Не удалось подключиться к серверу БД: ");
    // The driver's reason follows the prefix, so the text must be longer than the prefix alone.
    QVERIFY(m_box->lastText().startsWith(ours));
    QVERIFY(m_box->lastText().size() > ours.size());

    // SetVars goes to the database and throws DbError, and the footer is left with the
    // not-connected text.
    QVERIFY_THROWS_EXCEPTION(DbError, form.SetVars());
    QCOMPARE(form.pnFooter->text(), QStringLiteral("База HE соединена"));
}

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
