#include "boardfixture.h"
#include "db/tdm.h"
#include "orderwindowcloser.h"
#include "platform/qtmessagebox.h"
#include "platform/recordingmessagebox.h"
#include "startup/startupsequence.h"
#include "startup/tfrmavtorizatsiya.h"
#include "ui/board/boardactions.h"
#include "ui/board/boardlayout.h"
#include "ui/board/boardoutage.h"
#include "ui/board/boardviews.h"
#include "ui/board/tfrmtablo.h"
#include "ui/common/darkscheme.h"
#include "ui/common/datasetgrid.h"
#include "ui/common/datasettablemodel.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <libpq-fe.h>

namespace {

// A message box that, like a real modal one, lets the refresh timer fire while it is open.
// Unanswered, it stays open as a real one does while the dealer is away: its own event loop
// runs, but a timer whose handler opened it does not fire again until it closes.
class ReenteringMessageBox : public RecordingMessageBox {
public:
    void show(QWidget *parent, const QString &caption, const QString &text) override {
        RecordingMessageBox::show(parent, caption, text);
        if (unanswered) {
            QEventLoop loop;
            QTimer::singleShot(UnansweredFor, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (reenter && FrmTablo && m_depth++ == 0)
            FrmTablo->RefreshData();
        if (reenter)
            --m_depth;
    }

    static constexpr int UnansweredFor = 6000;
    bool reenter = false;
    bool unanswered = false;

private:
    int m_depth = 0;
};

} // namespace

// The board when the database stops answering: a lost backend, an exchange restart, a resume
// token the exchange no longer takes.
class TestBoardOutage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lostConnectionShowsOneBoxAndRecovers();
    void exchangeOutageUnderRunningBoard();
    void refusedResumeTokenKeepsOrdersBack();
    void outageHealsWithNobodyAtTheBoard();
    void outageNoticeLeavesTheTerminalFree();
    void loginComesBackAfterTheDaysClose();

private:
    TFrmTablo *board() const { return m_fixture->board(); }
    BoardViews *views() const { return board()->views(); }
    BoardLayout *panels() const { return board()->panels(); }

    ReenteringMessageBox *m_box = nullptr;
    std::unique_ptr<BoardFixture> m_fixture;
    std::unique_ptr<OrderWindowCloser> m_orderWindows;
};

void TestBoardOutage::initTestCase() {
    DarkScheme::apply(*qApp);
    auto box = std::make_unique<ReenteringMessageBox>();
    m_box = box.get();
    MessageBox::setInstance(std::move(box));
}

void TestBoardOutage::init() {
    if (!TestExchange::available())
        QSKIP("no exchange cluster");
    m_box->clear();
    m_fixture = std::make_unique<BoardFixture>();
    m_orderWindows = std::make_unique<OrderWindowCloser>();
}

void TestBoardOutage::cleanup() {
    m_orderWindows.reset();
    m_fixture.reset();
}

void TestBoardOutage::lostConnectionShowsOneBoxAndRecovers() {
    m_fixture->showBoard();
    m_box->reenter = true;
    const auto noReentry = qScopeGuard([this] { m_box->reenter = false; });
    const int deals = views()->dealsModel()->rowCount();
    QSignalSpy status(board(), &TFrmTablo::statusMessage);
    const int pid = PQbackendPID(DM->Conn.handle());
    m_fixture->exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));

    board()->RefreshData();
    QCOMPARE(m_box->shown().size(), 1); // the refresh while the box was open added none
    QVERIFY(board()->outage()->isLost());
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.first().first().toString(), BoardOutage::lostText());

    QSignalSpy requested(board(), &TFrmTablo::orderWindowRequested);
    board()->actions()->Panel4Click();
    QCOMPARE(requested.count(), 0);

    QVERIFY(board()->outage()->restore());
    board()->RefreshData();
    QVERIFY(DM->IsBound());
    QCOMPARE(status.last().first().toString(), QString());
    QCOMPARE(views()->dealsModel()->rowCount(), deals);
    QCOMPARE(views()->accModel()->rowCount(), 3);
}

void TestBoardOutage::exchangeOutageUnderRunningBoard() {
    m_fixture->showBoard();
    board()->tmr1->setInterval(20); // the timer's ticks, sooner
    m_box->reenter = true;
    const auto noReentry = qScopeGuard([this] { m_box->reenter = false; });
    const int deals = views()->dealsModel()->rowCount();
    QSignalSpy status(board(), &TFrmTablo::statusMessage);
    QSignalSpy requested(board(), &TFrmTablo::orderWindowRequested);

    m_fixture->shutExchange();
    auto reopen = qScopeGuard([this] { m_fixture->reopenExchange(); });
    QTest::qWait(400);
    QCOMPARE(m_box->shown().size(), 1); // a score of failed ticks, one box
    QVERIFY(board()->outage()->isLost());
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.first().first().toString(), BoardOutage::lostText());
    board()->actions()->Panel4Click();
    QCOMPARE(requested.count(), 0);
    QCOMPARE(m_box->lastText(), BoardOutage::unboundText());

    reopen.dismiss();
    m_fixture->reopenExchange();
    QTRY_VERIFY(!board()->outage()->isLost());
    QTRY_COMPARE(views()->dealsModel()->rowCount(), deals);
    QCOMPARE(status.last().first().toString(), QString());
    QCOMPARE(views()->accModel()->rowCount(), 3);
    QCOMPARE(m_box->shown().size(), 2);

    // The dealer's orders go through again: the command opens the order window and the
    // exchange takes the session's trading calls.
    board()->actions()->Panel4Click();
    QCOMPARE(requested.count(), 1);
    DM->DoDeal();
    QVERIFY(DM->qDoDeal.paramByName(QStringLiteral("RES")).asInteger() >= 0);
}

void TestBoardOutage::refusedResumeTokenKeepsOrdersBack() {
    m_fixture->showBoard();
    board()->tmr1->setInterval(20);
    const int deals = views()->dealsModel()->rowCount();
    // The token the terminal holds is no longer the exchange's: used by someone else, or never
    // issued at all.
    m_fixture->exec(QStringLiteral(
        "UPDATE d_work SET wr_resume_hash = encode(sha256(('forged' || wr_pid)::bytea), 'hex') "
        "WHERE wr_resume_hash IS NOT NULL"));
    QSignalSpy status(board(), &TFrmTablo::statusMessage);
    m_fixture->terminal().loseTerminalSession();

    QTRY_VERIFY(!status.isEmpty() && status.last().first().toString() == BoardOutage::unboundText());
    QVERIFY(!DM->IsBound());
    QTRY_COMPARE(views()->dealsModel()->rowCount(), deals); // reading goes on
    QSignalSpy requested(board(), &TFrmTablo::orderWindowRequested);
    panels()->cxGridZSale->setCurrentRow(0);
    board()->actions()->Panel5Click();
    board()->actions()->mniInNewSaleClick();
    QCOMPARE(requested.count(), 0);
    QCOMPARE(m_box->lastText(), BoardOutage::unboundText());
    // Nor did the exchange bind any live session to the dealer.
    QCOMPARE(m_fixture->scalar(QStringLiteral("SELECT count(*) FROM d_work w JOIN pg_stat_activity a "
                                              "ON a.pid = w.wr_pid")),
             QStringLiteral("0"));
}

// The dealer is away while the exchange restarts: nothing on the screen may wait for an answer
// before the board connects again. Meanwhile the instrument's panel shows no figures, and the
// board comes back on the instrument the dealer had chosen.
void TestBoardOutage::outageHealsWithNobodyAtTheBoard() {
    m_fixture->showBoard();
    board()->tmr1->setInterval(20);
    m_box->unanswered = true;
    const auto answered = qScopeGuard([this] { m_box->unanswered = false; });
    QVERIFY(views()->instModel()->rowCount() > 1);
    panels()->cxGridInst->setCurrentRow(1);
    const int chosen = views()->currentInstrument();
    const QString chosenName = views()->currentInstrumentName();
    QVERIFY(chosen != 0 && !chosenName.isEmpty());
    QCOMPARE(panels()->lblInstName[0]->text(), chosenName);
    const int deals = views()->dealsModel()->rowCount();

    m_fixture->shutExchange();
    auto reopen = qScopeGuard([this] { m_fixture->reopenExchange(); });
    QTRY_VERIFY(board()->outage()->isLost());
    QVERIFY(m_box->noticeOpen(board()));
    for (QLabel *label : panels()->lblInstName)
        QCOMPARE(label->text(), QString());
    for (QLabel *label : panels()->lblInfoValue)
        QCOMPARE(label->text(), QString());

    reopen.dismiss();
    m_fixture->reopenExchange();
    // Well before an unanswered box would have let the timer go on.
    QTRY_VERIFY_WITH_TIMEOUT(!board()->outage()->isLost() && DM->IsBound(),
                             ReenteringMessageBox::UnansweredFor / 2);
    QVERIFY(!m_box->noticeOpen(board()));
    QCOMPARE(views()->currentInstrument(), chosen);
    QCOMPARE(panels()->lblInstName[0]->text(), chosenName);
    QCOMPARE(views()->dealsModel()->rowCount(), deals);
    for (const RecordingMessageBox::Shown &shown : m_box->shown())
        QVERIFY2(shown.notice, qPrintable(shown.text));
}

// The notice a dealer sees is a real box, but none that holds the program: no window is modal
// while it is up (the main window's "Выход" works), a second failure renews it rather than
// adding a box, and it goes when the board reads again.
void TestBoardOutage::outageNoticeLeavesTheTerminalFree() {
    m_fixture->showBoard();
    board()->tmr1->stop();
    std::unique_ptr<MessageBox> recording = MessageBox::setInstance(std::make_unique<QtMessageBox>());
    const auto restoreBox = qScopeGuard([&recording] { MessageBox::setInstance(std::move(recording)); });
    const auto notices = [this] {
        QList<QMessageBox *> shown;
        for (QMessageBox *box : board()->findChildren<QMessageBox *>()) {
            if (box->isVisible())
                shown << box;
        }
        return shown;
    };

    m_fixture->terminal().loseTerminalSession();
    board()->RefreshData();
    board()->RefreshData();
    QCOMPARE(notices().size(), 1);
    QCOMPARE(notices().first()->text(), BoardOutage::lostText());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    QVERIFY(board()->outage()->restore());
    board()->RefreshData();
    QVERIFY(DM->IsBound());
    QTRY_VERIFY(notices().isEmpty());
}

// The day closed (every resume token void) and the session was lost: the running terminal
// asks the same dealer for the password, and the board trades again without a restart.
void TestBoardOutage::loginComesBackAfterTheDaysClose() {
    m_fixture->showBoard();
    board()->tmr1->stop();
    OfferLoginAgain(m_fixture->terminal().settingsPath());
    m_fixture->exec(QStringLiteral("UPDATE d_work SET wr_resume_hash = NULL"));
    m_fixture->terminal().loseTerminalSession();

    QStringList asked;
    QTimer dealer;
    connect(&dealer, &QTimer::timeout, this, [&] {
        auto *login = qobject_cast<TfrmAvtorizatsiya *>(QApplication::activeModalWidget());
        if (!login || !login->isVisible())
            return;
        asked << login->edUserName->text() + (login->edUserName->isReadOnly() ? " fixed" : " open");
        login->edPassword->setText(QStringLiteral("pass1"));
        QTest::mouseClick(login->btLogIn, Qt::LeftButton);
    });
    dealer.start(20);
    QSignalSpy status(board(), &TFrmTablo::statusMessage);
    // The first beat finds the session gone, the second connects again.
    for (int beat = 0; beat < 2; ++beat)
        QMetaObject::invokeMethod(board()->tmr1, "timeout", Qt::DirectConnection);
    dealer.stop();
    QCOMPARE(asked, QStringList{QStringLiteral("dealer1 fixed")});
    QVERIFY(DM->IsBound());
    QVERIFY(!board()->outage()->isLost());
    QCOMPARE(status.last().first().toString(), QString());

    QSignalSpy requested(board(), &TFrmTablo::orderWindowRequested);
    board()->actions()->Panel4Click();
    QCOMPARE(requested.count(), 1);
}

QTEST_MAIN(TestBoardOutage)
#include "tst_boardoutage.moc"
