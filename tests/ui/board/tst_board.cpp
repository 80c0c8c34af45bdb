/*
 * Drives the board window against a fresh exchange database for each test. init skips without a
 * cluster, builds a BoardFixture logged in as dealer1 of participant 7 and installs an
 * OrderWindowCloser. A test writes orders and deals straight into the tables, shows the board,
 * then calls RefreshData or the board's commands and checks models, grid cursors, emitted signals
 * and recorded message boxes. CertificateCloser and OrderWindowCloser are application-wide event
 * filters that note and close the modal windows that commands open, so each command returns to the
 * test.
 */
#include "boardfixture.h"
#include "db/tdm.h"
#include "orderwindowcloser.h"
#include "platform/recordingmessagebox.h"
#include "ui/archive/certificatepreview.h"
#include "ui/board/boardactions.h"
#include "ui/board/boardlayout.h"
#include "ui/board/boardviews.h"
#include "ui/board/tfrmtablo.h"
#include "ui/common/clicklabel.h"
#include "ui/common/darkscheme.h"
#include "ui/common/datasetgrid.h"
#include "ui/common/datasettablemodel.h"
#include "ui/common/gridpalette.h"
#include "ui/order/tfrmzay.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <libpq-fe.h>

// Declared so that QSignalSpy can store the enums orderWindowRequested carries and value<>() can
// read them back; initTestCase registers them.
Q_DECLARE_METATYPE(TPostOperType)
Q_DECLARE_METATYPE(TBuySale)

namespace {

// Stands in for the dealer at the certificate preview: notes what it shows and closes it from a
// zero timer, as the dealer would close the modal window.
class CertificateCloser : public QObject {
public:
    // The template and the data that one preview was shown with.
    struct Shown {
        CertificateTemplate layout;
        CertificateData certificate;
    };

    CertificateCloser() { qApp->installEventFilter(this); }

    QList<Shown> shown;

protected:
    // Records the preview on its Show and schedules reject from a zero timer tied to the preview,
    // so the preview closes once its modal loop runs; returning false lets the Show go through.
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *preview = qobject_cast<CertificatePreview *>(watched);
        if (preview && event->type() == QEvent::Show) {
            shown.append({preview->layout(), preview->certificate()});
            QTimer::singleShot(0, preview, &QDialog::reject);
        }
        return false;
    }
};

} // namespace

// Each test slot runs between init and cleanup, so every test starts from a new fixture and has no
// board until it calls showBoard.
class TestBoard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refreshSignalsOnlyWhatChanged();
    void goneOrderLeavesTheBookOnItsFirstRow();
    void switchedOffInstrumentDropsOut();
    void withoutTradableInstrumentOnlyAccountsShow();
    void countLeavesOutWaitingOrders();
    void ownOrdersAreWhite();
    void withdrawalFollowsOwnership_data();
    void withdrawalFollowsOwnership();
    void emptySystemBookDisablesItsMenu();
    void counterOrderChecksTheAddressee_data();
    void counterOrderChecksTheAddressee();
    void newOrderCommandsPassTheirInputs();
    void dealCertificateOnlyForParties_data();
    void dealCertificateOnlyForParties();
    void dealCertificateOnEmptyGridDoesNothing();
    void booksKeepHalfOfTheArea();
    void accountsPanelToggles();
    void captionsFitTheirColumns();
    void figuresFitTheirColumns();
    void clockShowsTheTimeOfDay();
    void newDealOfTheBankAlerts_data();
    void newDealOfTheBankAlerts();

private:
    TFrmTablo *board() const { return m_fixture->board(); }
    BoardViews *views() const { return board()->views(); }
    BoardLayout *panels() const { return board()->panels(); }
    // Reads the key field of the query's current record, so the dataset cursor can be checked
    // against grid rows.
    qint64 currentKey(DbQuery &q, const char *field) {
        return q.fieldByName(QString::fromLatin1(field)).asInteger();
    }

    RecordingMessageBox *m_box = nullptr;
    std::unique_ptr<BoardFixture> m_fixture;
    // Replaced for each test, so its opened list holds only that test's order windows.
    std::unique_ptr<OrderWindowCloser> m_orderWindows;
};

void TestBoard::initTestCase() {
    DarkScheme::apply(*qApp); // the terminal's fonts and sizes, as the layout is checked
    // The message box recorder is installed once; init clears it.
    m_box = RecordingMessageBox::install();
    // Registered so that orderWindowRequested's enum arguments can be spied on and read back.
    qRegisterMetaType<TPostOperType>();
    qRegisterMetaType<TBuySale>();
}

void TestBoard::init() {
    if (!TestExchange::available())
        QSKIP("no exchange cluster");
    m_box->clear();
    m_fixture = std::make_unique<BoardFixture>();
    // Installed after the fixture, so the filter is in place before any command can open an order
    // window.
    m_orderWindows = std::make_unique<OrderWindowCloser>();
}

void TestBoard::cleanup() {
    // The closer is removed before the fixture, the reverse of init.
    m_orderWindows.reset();
    m_fixture.reset();
}

// Forty sell orders fill the sell book enough to scroll. A refresh with nothing changed must emit
// no model signal. A changed order and a new one must arrive as one dataChanged and one
// rowsInserted, with the cursor, current row and scroll position kept.
void TestBoard::refreshSignalsOnlyWhatChanged() {
    const int inst = m_fixture->firstInstrument();
    // Swaps of 50 to 89 give each order its own price, 12700 to 12739.
    for (int i = 0; i < 40; ++i)
        m_fixture->addOrder(BoardFixture::Other, inst, 1, 50 + i);
    m_fixture->showBoard();
    DatasetTableModel *model = views()->zSaleModel();
    // Reports any model inconsistency during the refreshes as a test failure.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    DatasetGrid *grid = panels()->cxGridZSale;
    grid->setCurrentRow(20);
    // Scrolled to the middle, so a reset would show up as a changed scroll value.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() / 2);
    const int scroll = grid->verticalScrollBar()->value();
    const qint64 key = currentKey(views()->qZSale, "BU_ID");
    // The grid row and the dataset cursor must name the same order before anything changes.
    QCOMPARE(model->keyAt(20), key);

    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(model, &QAbstractItemModel::layoutChanged);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    board()->RefreshData();
    QCOMPARE(resets.count() + layouts.count() + inserted.count() + removed.count() + changed.count(), 0);

    // Only row 3's remaining quantity changes.
    m_fixture->exec(
        QStringLiteral("UPDATE d_buysale SET bu_osto = 500 WHERE bu_id = %1").arg(model->keyAt(3)));
    m_fixture->addOrder(BoardFixture::Other, inst, 1, 1); // lowest points: joins at the end
    board()->RefreshData();
    QCOMPARE(resets.count() + layouts.count() + removed.count(), 0);
    QCOMPARE(changed.count(), 1);
    // The one dataChanged covers row 3 alone.
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 3);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(currentKey(views()->qZSale, "BU_ID"), key);
    QCOMPARE(grid->currentRow(), 20);
    QCOMPARE(grid->verticalScrollBar()->value(), scroll);
    QVERIFY(m_box->shown().isEmpty());
}

// Withdrawing the current order (bu_sp = 4) takes it off the buy book; the cursor goes to the
// first record, which recNo counts from 1, and the grid goes to row 0.
void TestBoard::goneOrderLeavesTheBookOnItsFirstRow() {
    const int inst = m_fixture->firstInstrument();
    for (int i = 0; i < 5; ++i)
        m_fixture->addOrder(BoardFixture::Other, inst, 0, 10 + i);
    m_fixture->showBoard();
    panels()->cxGridZBuy->setCurrentRow(2);
    const qint64 gone = currentKey(views()->qZBuy, "BU_ID");
    m_fixture->exec(QStringLiteral("UPDATE d_buysale SET bu_sp = 4 WHERE bu_id = %1").arg(gone));
    board()->RefreshData();
    QCOMPARE(views()->zBuyModel()->rowOfKey(gone), -1);
    QCOMPARE(views()->qZBuy.recNo(), 1);
    QCOMPARE(panels()->cxGridZBuy->currentRow(), 0);
}

// Switching the current instrument off (in_zapret = 1) drops it from the list; the board moves to
// the first instrument, and the CVI parameters of the sell book and of qDzrg follow it.
void TestBoard::switchedOffInstrumentDropsOut() {
    m_fixture->showBoard();
    panels()->cxGridInst->setCurrentRow(1);
    const qint64 second = currentKey(views()->qInst, "IN_ID");
    QCOMPARE(views()->qZSale.paramByName(QStringLiteral("CVI")).asInteger(), second);
    m_fixture->exec(QStringLiteral("UPDATE d_inst SET in_zapret = 1 WHERE in_id = %1").arg(second));
    board()->RefreshData();
    QCOMPARE(views()->instModel()->rowOfKey(second), -1);
    QCOMPARE(views()->qInst.recNo(), 1);
    const qint64 first = currentKey(views()->qInst, "IN_ID");
    QCOMPARE(views()->qZSale.paramByName(QStringLiteral("CVI")).asInteger(), first);
    QCOMPARE(views()->qDzrg.paramByName(QStringLiteral("CVI")).asInteger(), first);
}

// With no instrument left (in_del = 0 for all), every instrument view is empty, but the accounts
// grid keeps its three rows, the info label is blank and no message box appears.
void TestBoard::withoutTradableInstrumentOnlyAccountsShow() {
    m_fixture->showBoard();
    QVERIFY(views()->dealsModel()->rowCount() > 0);
    m_fixture->exec(QStringLiteral("UPDATE d_inst SET in_del = 0"));
    board()->RefreshData();
    for (DatasetTableModel *model : {views()->instModel(), views()->dealsModel(), views()->zSaleModel(),
                                     views()->zBuyModel(), views()->noSysModel()})
        QCOMPARE(model->rowCount(), 0);
    QCOMPARE(views()->accModel()->rowCount(), 3);
    QVERIFY(panels()->lblInfoValue[0]->text().isEmpty());
    QVERIFY(m_box->shown().isEmpty());
}

// An order with bu_sp = 5 still shows in the sell book, but the instrument's count in column 1 of
// row 0 leaves it out: one less than the rows of the three books together.
void TestBoard::countLeavesOutWaitingOrders() {
    const int inst = m_fixture->firstInstrument();
    const int waiting = m_fixture->addOrder(BoardFixture::Other, inst, 1, 5);
    m_fixture->exec(QStringLiteral("UPDATE d_buysale SET bu_sp = 5 WHERE bu_id = %1").arg(waiting));
    m_fixture->showBoard();
    const int shown = views()->zSaleModel()->rowCount() + views()->zBuyModel()->rowCount() +
                      views()->noSysModel()->rowCount();
    const QVariant count =
        views()->instModel()->data(views()->instModel()->index(0, 1), DatasetTableModel::ValueRole);
    QCOMPARE(count.toInt(), shown - 1);
    QVERIFY(views()->zSaleModel()->rowOfKey(waiting) >= 0);
}

// The participant's own order is painted OwnText in each column; the other's order has no
// foreground role at all.
void TestBoard::ownOrdersAreWhite() {
    const int inst = m_fixture->firstInstrument();
    const int own = m_fixture->addOrder(BoardFixture::Participant, inst, 1, 77);
    const int other = m_fixture->addOrder(BoardFixture::Other, inst, 1, 78);
    m_fixture->showBoard();
    DatasetTableModel *model = views()->zSaleModel();
    for (int column = 0; column < model->columnCount(); ++column) {
        QCOMPARE(model->index(model->rowOfKey(own), column).data(Qt::ForegroundRole).value<QBrush>().color(),
                 GridPalette::OwnText);
        QVERIFY(!model->index(model->rowOfKey(other), column).data(Qt::ForegroundRole).isValid());
    }
    QCOMPARE(model->columnCount(), 6); // MY_ZAY is not shown
}

// Recall is enabled only on the participant's own orders, in either book; the counter command is
// enabled only on another's non-system order.
void TestBoard::withdrawalFollowsOwnership_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("owner");
    QTest::addColumn<bool>("recall");
    QTest::addColumn<bool>("counter");
    QTest::newRow("own system order") << 1 << int(BoardFixture::Participant) << true << false;
    QTest::newRow("other's system order") << 1 << int(BoardFixture::Other) << false << false;
    QTest::newRow("own non-system order") << 2 << int(BoardFixture::Participant) << true << false;
    QTest::newRow("other's non-system order") << 2 << int(BoardFixture::Other) << false << true;
}

void TestBoard::withdrawalFollowsOwnership() {
    QFETCH(int, type);
    QFETCH(int, owner);
    QFETCH(bool, recall);
    QFETCH(bool, counter);
    // With buySale 1, system orders go to the sell book; non-system ones go to the non-system
    // grid.
    const int id = m_fixture->addOrder(owner, m_fixture->firstInstrument(), 1, 999, type);
    m_fixture->showBoard();
    BoardActions *actions = board()->actions();
    DatasetGrid *grid = type == 1 ? panels()->cxGridZSale : panels()->cxGridNoSys;
    grid->setCurrentRow(grid->datasetModel()->rowOfKey(id));
    // mniSReCall recalls from the system book, MenuItem1 from the non-system one.
    QCOMPARE((type == 1 ? actions->mniSReCall : actions->MenuItem1)->isEnabled(), recall);
    if (type == 2)
        QCOMPARE(actions->MenuItem3->isEnabled(), counter);
}

// Withdrawing every system sell order empties the sell book; its menu items are all disabled, and
// calling the recall handler directly still requests no order window.
void TestBoard::emptySystemBookDisablesItsMenu() {
    m_fixture->exec(QStringLiteral("UPDATE d_buysale SET bu_sp = 4 WHERE bu_buysale = 1 AND bu_type = 1"));
    m_fixture->showBoard();
    QCOMPARE(views()->zSaleModel()->rowCount(), 0);
    for (QAction *item : board()->actions()->pmZSale->actions())
        QVERIFY(!item->isEnabled());
    QSignalSpy requested(board(), &TFrmTablo::orderWindowRequested);
    board()->actions()->mniSReCallClick();
    QCOMPARE(requested.count(), 0);
}

void TestBoard::counterOrderChecksTheAddressee_data() {
    QTest::addColumn<int>("addressee");
    QTest::addColumn<bool>("allowed");
    // An addressee of 0 means none; 11 is a participant other than 7.
    QTest::newRow("no addressee") << 0 << true;
    QTest::newRow("addressed to us") << int(BoardFixture::Participant) << true;
    QTest::newRow("addressed to another") << 11 << false;
}

// MenuItem3 answers an addressed non-system order. When allowed, it requests and opens an order
// window for that id; when refused, it shows the refusal message. Either way, the instrument views
// are read once.
void TestBoard::counterOrderChecksTheAddressee() {
    QFETCH(int, addressee);
    QFETCH(bool, allowed);
    const int id =
        m_fixture->addOrder(BoardFixture::Other, m_fixture->firstInstrument(), 0, 999, 2, addressee);
    m_fixture->showBoard();
    panels()->cxGridNoSys->setCurrentRow(views()->noSysModel()->rowOfKey(id));
    QSignalSpy requested(board(), &TFrmTablo::orderWindowRequested);
    QSignalSpy refreshed(views(), &BoardViews::instrumentViewsRead);
    board()->actions()->MenuItem3Click();
    QCOMPARE(requested.count(), allowed ? 1 : 0);
    QCOMPARE(m_orderWindows->opened.size(), allowed ? 1 : 0);
    if (allowed) {
        QCOMPARE(m_orderWindows->opened.first().id, id);
        // Argument 0 is the operation and argument 2 the order id.
        QCOMPARE(requested.first().at(0).value<TPostOperType>(), poInsert);
        QCOMPARE(requested.first().at(2).toInt(), id);
    } else {
        QCOMPARE(m_box->lastText(), QStringLiteral("Заявка не доступна! "));
    }
    QCOMPARE(refreshed.count(), 1);
}

// Panel4 and Panel5 request a sale and a buy with no instrument (-1); the menu items request a buy
// and a sale on the current instrument. Each request opens a new order window (id 0) with the same
// inputs.
void TestBoard::newOrderCommandsPassTheirInputs() {
    m_fixture->showBoard();
    panels()->cxGridInst->setCurrentRow(1);
    const int inst = int(currentKey(views()->qInst, "IN_ID"));
    QSignalSpy requested(board(), &TFrmTablo::orderWindowRequested);
    QTest::mouseClick(panels()->Panel4, Qt::LeftButton);
    QTest::mouseClick(panels()->Panel5, Qt::LeftButton);
    board()->actions()->mniInNewBuy->trigger();
    board()->actions()->mniInNewSale->trigger();
    const QList<std::tuple<TBuySale, int>> expected = {
        {bsSale, -1}, {bsBuy, -1}, {bsBuy, inst}, {bsSale, inst}};
    QCOMPARE(requested.count(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(requested.at(i).at(0).value<TPostOperType>(), poInsert);
        QCOMPARE(requested.at(i).at(1).value<TBuySale>(), std::get<0>(expected.at(i)));
        // Argument 3 is the instrument, -1 when none is chosen.
        QCOMPARE(requested.at(i).at(3).toInt(), std::get<1>(expected.at(i)));
        const OrderWindowCloser::Inputs &window = m_orderWindows->opened.at(i);
        QCOMPARE(window.id, 0);
        QCOMPARE(window.operType, poInsert);
        QCOMPARE(window.buySale, std::get<0>(expected.at(i)));
        QCOMPARE(window.inId, std::get<1>(expected.at(i)));
    }
    QCOMPARE(m_orderWindows->opened.size(), expected.size());

    // With no tradable instrument left, the new-buy command requests nothing.
    m_fixture->exec(QStringLiteral("UPDATE d_inst SET in_del = 0"));
    board()->RefreshData();
    requested.clear();
    board()->actions()->mniInNewBuy->trigger();
    QCOMPARE(requested.count(), 0);
}

// The certificate opens only for a party to the deal. firstDirection is the board's word for the
// participant's side, and commission is its own share as addDeal stores it: 11 for the seller, 22
// for the buyer. An empty direction marks a refused deal.
void TestBoard::dealCertificateOnlyForParties_data() {
    QTest::addColumn<int>("seller");
    QTest::addColumn<int>("buyer");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<QString>("firstDirection");
    QTest::addColumn<double>("commission");
    const int own = BoardFixture::Participant;
    const int other = BoardFixture::Other;
    QTest::newRow("own sale, menu") << own << other << false << QStringLiteral("сотув") << 11.0;
    QTest::newRow("own purchase, double click") << other << own << true << QStringLiteral("харид") << 22.0;
    QTest::newRow("other banks' deal, menu") << other << 11 << false << QString() << 0.0;
    QTest::newRow("other banks' deal, double click") << 11 << other << true << QString() << 0.0;
}

void TestBoard::dealCertificateOnlyForParties() {
    QFETCH(int, seller);
    QFETCH(int, buyer);
    QFETCH(bool, doubleClick);
    QFETCH(QString, firstDirection);
    QFETCH(double, commission);
    const int id = m_fixture->addDeal(seller, buyer);
    m_fixture->showBoard();
    // addDeal without an instrument uses the first one, so that instrument is made current for the
    // deal to show.
    panels()->cxGridInst->setCurrentRow(views()->instModel()->rowOfKey(m_fixture->firstInstrument()));
    DatasetGrid *grid = panels()->cxGridDeals;
    // QTRY_VERIFY waits for the deals grid to pick the deal up.
    QTRY_VERIFY(views()->dealsModel()->rowOfKey(id) >= 0);
    const int row = views()->dealsModel()->rowOfKey(id);
    CertificateCloser previews;
    QSignalSpy refreshed(views(), &BoardViews::instrumentViewsRead);
    if (doubleClick) {
        // Scrolled into view first, so visualRect gives a cell on screen.
        grid->scrollTo(grid->model()->index(row, 1));
        const QRect cell = grid->visualRect(grid->model()->index(row, 1));
        // Qt sees a double click as a press, a release and the double-click event itself.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    } else {
        grid->setCurrentRow(row);
        board()->actions()->mniDealCertificate->trigger();
    }
    // When refused, there is no preview and the refusal message is shown. When allowed, there is
    // one preview with the board template, made out to participant 7, for deal 77 with the
    // expected direction and commission.
    if (firstDirection.isEmpty()) {
        QCOMPARE(previews.shown.size(), 0);
        QCOMPARE(m_box->lastText(), QStringLiteral("Программа не разрешает открыть биржевой свидетельство!"));
    } else {
        QCOMPARE(previews.shown.size(), 1);
        QVERIFY(m_box->lastText().isEmpty());
        const CertificateCloser::Shown &shown = previews.shown.first();
        QCOMPARE(shown.layout.footer, CertificateTemplate::board().footer); // the Uzbek template
        QCOMPARE(shown.layout.title, CertificateTemplate::board().title);
        QCOMPARE(shown.certificate.participant, int(BoardFixture::Participant));
        QCOMPARE(shown.certificate.deals.size(), 1);
        QCOMPARE(shown.certificate.deals.first().number.toInt(), 77);
        QCOMPARE(shown.certificate.deals.first().firstDirection, firstDirection);
        QCOMPARE(shown.certificate.deals.first().commission.toDouble(), commission);
    }
    QCOMPARE(refreshed.count(), 0); // the certificate leaves the board as it was
}

// With the deals grid empty, the certificate command shows neither a preview nor a message.
void TestBoard::dealCertificateOnEmptyGridDoesNothing() {
    m_fixture->exec(QStringLiteral("DELETE FROM d_deals"));
    m_fixture->showBoard();
    QCOMPARE(views()->dealsModel()->rowCount(), 0);
    CertificateCloser previews;
    board()->actions()->mniDealCertificateClick();
    QCOMPARE(previews.shown.size(), 0);
    QVERIFY(m_box->lastText().isEmpty());
}

// The books' splitter gives its first pane half its width minus the handle, and the left column
// gives its first pane half its height; a 1000-wide splitter with a 6-pixel handle, for example,
// leaves 497. The check runs after each resize and after a drag. A failing QCOMPARE inside check
// returns only from the lambda, but the failure is still recorded.
void TestBoard::booksKeepHalfOfTheArea() {
    m_fixture->showBoard();
    QSplitter *area = panels()->pnZaySplitter;
    QSplitter *left = panels()->pnZayLeft;
    const auto check = [&] {
        QCOMPARE(area->sizes().at(0), (area->width() - area->handleWidth()) / 2);
        QCOMPARE(left->sizes().at(0), left->height() / 2);
        // The column is painted where the splitter has it, clear of the non-system book.
        QCOMPARE(left->width(), area->sizes().at(0));
        QVERIFY(left->geometry().right() < area->widget(1)->geometry().left());
    };
    // Lets the layout settle before the sizes are read.
    QCoreApplication::processEvents();
    check();
    board()->resize(1400, 700);
    QCoreApplication::processEvents();
    check();
    // Narrowed until the column must give way, and widened again.
    for (const QSize size : {QSize(800, 600), QSize(1600, 950), QSize(1200, 800), QSize(1600, 950)}) {
        board()->resize(size);
        QCoreApplication::processEvents();
        check();
    }
    area->setSizes({200, area->width() - 200 - area->handleWidth()}); // the dealer drags the splitter
    QCoreApplication::processEvents();
    check();
}

void TestBoard::accountsPanelToggles() {
    m_fixture->showBoard();
    // Folded, the panel shows its header bar whole and nothing of the grid.
    const auto headerBarWhole = [this] {
        QCoreApplication::processEvents();
        for (QWidget *part :
             {static_cast<QWidget *>(panels()->btnBig), static_cast<QWidget *>(panels()->Panel6),
              static_cast<QWidget *>(panels()->edDay), static_cast<QWidget *>(panels()->edTime)}) {
            // Each part's rectangle, in panel coordinates, must lie inside the panel and be 22
            // high.
            const QRect inPanel(part->mapTo(panels()->pnAcc, QPoint(0, 0)), part->size());
            if (!panels()->pnAcc->rect().contains(inPanel) || part->height() != 22)
                return false;
        }
        return true;
    };
    QCOMPARE(panels()->pnAcc->height(), 30);
    QVERIFY(headerBarWhole());
    QVERIFY(!panels()->cxGridAcc->isVisible());
    QTest::mouseClick(panels()->btnBig, Qt::LeftButton);
    QCOMPARE(panels()->pnAcc->height(), 160);
    QVERIFY(panels()->cxGridAcc->isVisible());
    QTest::mouseClick(panels()->btnBig, Qt::LeftButton);
    QCOMPARE(panels()->pnAcc->height(), 30);
    QVERIFY(headerBarWhole());
    QVERIFY(!panels()->cxGridAcc->isVisible());
}

// Each caption, wrapped at its blanks, must fit its section width less a 6-pixel margin and must
// fit the header's height; a 90-pixel section, for example, leaves 84.
void TestBoard::captionsFitTheirColumns() {
    m_fixture->showBoard();
    QCoreApplication::processEvents();
    for (DatasetGrid *grid :
         {panels()->cxGridInst, panels()->cxGridDeals, panels()->cxGridZSale, panels()->cxGridNoSys}) {
        QHeaderView *header = grid->horizontalHeader();
        const QFontMetrics metrics = header->fontMetrics();
        for (int c = 0; c < header->count(); ++c) {
            const QString caption = grid->model()->headerData(c, Qt::Horizontal).toString();
            // Wrapped at its blanks, every word of the caption has room, and so do its lines.
            const QRect needed = metrics.boundingRect(QRect(0, 0, header->sectionSize(c) - 6, 1000),
                                                      Qt::AlignCenter | Qt::TextWordWrap, caption);
            QVERIFY2(needed.width() <= header->sectionSize(c) - 6 && needed.height() <= header->height(),
                     qPrintable(caption));
        }
    }
}

// A cut figure reads as another number; every cell of every instrument's views has the width
// its delegate asks for.
void TestBoard::figuresFitTheirColumns() {
    // The refresh timer is stopped so rows don't change while every cell of every instrument is
    // measured; the text of each cell whose size hint is wider than its column is collected for
    // the failure message.
    m_fixture->showBoard();
    board()->tmr1->stop();
    QStringList cut;
    for (int instrument = 0; instrument < views()->instModel()->rowCount(); ++instrument) {
        panels()->cxGridInst->setCurrentRow(instrument);
        QCoreApplication::processEvents();
        for (DatasetGrid *grid : {panels()->cxGridInst, panels()->cxGridDeals, panels()->cxGridZSale,
                                  panels()->cxGridZBuy, panels()->cxGridNoSys}) {
            for (int row = 0; row < grid->model()->rowCount(); ++row) {
                for (int c = 0; c < grid->model()->columnCount(); ++c) {
                    const QModelIndex index = grid->model()->index(row, c);
                    if (grid->sizeHintForIndex(index).width() > grid->columnWidth(c))
                        cut << index.data().toString();
                }
            }
        }
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
}

// The clock shows a 24-hour hh:mm:ss time, with hours from 00 to 23, and the day field is filled.
void TestBoard::clockShowsTheTimeOfDay() {
    m_fixture->showBoard();
    QVERIFY(QRegularExpression(QStringLiteral("^([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d$"))
                .match(panels()->edTime->text())
                .hasMatch());
    QVERIFY(!panels()->edDay->text().isEmpty());
}

// The bank is alerted whenever it is a party, whether the instrument is on screen or not; deals
// between other banks raise no alert.
void TestBoard::newDealOfTheBankAlerts_data() {
    QTest::addColumn<int>("seller");
    QTest::addColumn<int>("buyer");
    QTest::addColumn<bool>("onScreen");
    QTest::addColumn<bool>("alerts");
    QTest::newRow("bank sells, instrument on screen")
        << BoardFixture::Participant << BoardFixture::Other << true << true;
    QTest::newRow("bank buys, instrument on screen")
        << BoardFixture::Other << BoardFixture::Participant << true << true;
    QTest::newRow("bank sells, another instrument")
        << BoardFixture::Participant << BoardFixture::Other << false << true;
    QTest::newRow("bank buys, another instrument")
        << BoardFixture::Other << BoardFixture::Participant << false << true;
    QTest::newRow("other banks, instrument on screen") << BoardFixture::Other << 11 << true << false;
    QTest::newRow("other banks, another instrument") << BoardFixture::Other << 11 << false << false;
}

// The deal arrives through the deals grid's incremental read when its instrument is on screen,
// and unseen when it is not: the bank's dealer hears of it either way. A dealer who puts the
// cursor on the new deal finds it there after the next refresh.
void TestBoard::newDealOfTheBankAlerts() {
    QFETCH(int, seller);
    QFETCH(int, buyer);
    QFETCH(bool, onScreen);
    QFETCH(bool, alerts);
    m_fixture->showBoard();
    // The timer is stopped so that only the explicit RefreshData calls read.
    board()->tmr1->stop();
    panels()->cxGridInst->setCurrentRow(views()->instModel()->rowOfKey(m_fixture->firstInstrument()));
    QCOMPARE(views()->currentInstrument(), m_fixture->firstInstrument());
    // Finds the first listed instrument other than the first tradable one, for deals off screen.
    int other = 0;
    for (int row = 0; row < views()->instModel()->rowCount() && other == 0; ++row) {
        const int id = int(views()->instModel()->keyAt(row));
        other = id != m_fixture->firstInstrument() ? id : 0;
    }
    QVERIFY(other != 0);
    m_fixture->addDeal(BoardFixture::Other, 11); // the feed has deals to build on
    board()->RefreshData();
    // Counts the full reads so far; a new deal must come in without another one.
    const int fullReads = views()->deals().fullReads();
    QSignalSpy status(board(), &TFrmTablo::statusMessage);

    const int deal = m_fixture->addDeal(seller, buyer, onScreen ? 0 : other);
    board()->RefreshData();
    QCOMPARE(views()->deals().fullReads(), fullReads);
    // The notice runs, and the status bar shows ownDealText, exactly when the bank is a party.
    QCOMPARE(board()->ownDealNotice()->isActive(), alerts);
    QCOMPARE(!status.isEmpty() && status.last().first().toString() == TFrmTablo::ownDealText(), alerts);
    DatasetTableModel *deals = views()->dealsModel();
    // Only a deal of the instrument on screen enters the grid.
    QCOMPARE(deals->rowOfKey(deal) >= 0, onScreen);
    // Key and row lookups must still agree on every row after the incremental insert.
    for (int row = 0; row < deals->rowCount(); ++row)
        QCOMPARE(deals->rowOfKey(deals->keyAt(row)), row);

    // Nothing new: no second alert.
    board()->ownDealNotice()->stop();
    // The notice was stopped, so it is active again only if this refresh alerted anew.
    board()->RefreshData();
    QVERIFY(!board()->ownDealNotice()->isActive());

    // The cursor part needs the deal to be in the grid.
    if (!onScreen)
        return;
    // With the cursor on the new deal, another deal arrives; there must still be no full read, and
    // the cursor must stay on that deal.
    panels()->cxGridDeals->setCurrentRow(deals->rowOfKey(deal));
    m_fixture->addDeal(BoardFixture::Other, 11);
    board()->RefreshData();
    QCOMPARE(views()->deals().fullReads(), fullReads);
    QCOMPARE(deals->keyAt(panels()->cxGridDeals->currentRow()), qint64(deal));
}

QTEST_MAIN(TestBoard)
#include "tst_board.moc"
