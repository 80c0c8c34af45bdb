/*
 * Builds the board's widgets inside the widget it is given, top to bottom: a fixed-height band
 * (instrument list, information panel, deals), the three order books in two nested splitters, and
 * the accounts panel, which folds to its header. The grids, labels and controls are public fields
 * so that other board code reaches them directly. Both splitters report their resizes here, and
 * each resize queues a re-halving of the books. The constructor sets up the clock and flash timers
 * but starts neither: flashDeals starts the flash, and tmrTime is left for its owner.
 */
#include "boardlayout.h"

#include "core/displayformat.h"
#include "db/dbquery.h"
#include "ui/common/clicklabel.h"
#include "ui/common/datasetgrid.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int TopBandHeight = 272;
constexpr int TitleHeight = 26;
constexpr int BookHeaderHeight = 41;
constexpr int SplitterWidth = 3;
constexpr int FlashSteps = 8;

// The boardPart property lets a style sheet pick the label by its role; the role string is taken
// as Latin-1.
QLabel *part(const QString &text, const char *role, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setProperty("boardPart", QString::fromLatin1(role));
    return label;
}

QLabel *titleBar(const QString &text, QWidget *parent) {
    QLabel *title = part(text, "title", parent);
    title->setFixedHeight(TitleHeight);
    title->setAlignment(Qt::AlignCenter);
    return title;
}

// The title keeps its own height and the content gets stretch 1, so the content takes all the
// height the title leaves.
QWidget *titled(QWidget *title, QWidget *content, QWidget *parent) {
    auto *region = new QWidget(parent);
    auto *layout = new QVBoxLayout(region);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addWidget(content, 1);
    return region;
}

// A display-only box: read-only and never focused, so a dealer cannot type into it or tab onto it.
QLineEdit *box(int width, QWidget *parent) {
    auto *edit = new QLineEdit(parent);
    edit->setProperty("boardPart", QStringLiteral("box"));
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setFixedSize(width, 22);
    return edit;
}

} // namespace

BoardLayout::BoardLayout(QWidget *board)
    : QObject(board)
    , tmrTime(new QTimer(this))
    , m_flash(new QTimer(this)) {
    // The top band and the accounts panel have fixed heights, so only the books (stretch 1) grow
    // or shrink with the board.
    auto *layout = new QVBoxLayout(board);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTopBand(board));
    layout->addWidget(buildBooks(board), 1);
    layout->addWidget(buildAccounts(board));

    tmrTime->setInterval(1000);
    connect(tmrTime, &QTimer::timeout, this, &BoardLayout::tmrTimeTimer);
    m_flash->setInterval(400);
    connect(m_flash, &QTimer::timeout, this, &BoardLayout::flashStep);
}

QWidget *BoardLayout::buildTopBand(QWidget *board) {
    auto *band = new QWidget(board);
    band->setFixedHeight(TopBandHeight);
    cxGridInst = new DatasetGrid(band);
    cxGridInst->setObjectName(QStringLiteral("cxGridInst"));
    cxGridDeals = new DatasetGrid(band);
    cxGridDeals->setObjectName(QStringLiteral("cxGridDeals"));
    pnDealsTitle = titleBar(QStringLiteral("Сделки"), band);

    // The instrument list and the information panel keep fixed widths, and the deals take whatever
    // width remains.
    QWidget *instruments = titled(titleBar(QStringLiteral("Список инструментов"), band), cxGridInst, band);
    instruments->setFixedWidth(350);
    QWidget *info =
        titled(titleBar(QStringLiteral("Информация об инструменте"), band), buildInfoPanel(band), band);
    info->setFixedWidth(320);

    auto *layout = new QHBoxLayout(band);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(instruments);
    layout->addWidget(info);
    layout->addWidget(titled(pnDealsTitle, cxGridDeals, band), 1);
    return band;
}

QWidget *BoardLayout::buildInfoPanel(QWidget *parent) {
    auto *panel = new QFrame(parent);
    panel->setProperty("boardPart", QStringLiteral("info"));
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(8, 12, 12, 12);
    grid->setVerticalSpacing(10);
    // The captions match by index the fields that showStatistics reads, from MAXCOST to DZ_KLST,
    // so the two arrays must change together.
    const QString captions[5] = {
        QStringLiteral("Базовый курс сделки (max)"), QStringLiteral("Базовый курс сделки (min)"),
        QStringLiteral("Своповый пункт (max)"),      QStringLiteral("Своповый пункт (min)"),
        QStringLiteral("Объем последней сделки"),
    };
    for (int i = 0; i < 5; ++i) {
        QLabel *caption = part(captions[i], "infoCaption", panel);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lblInfoValue[i] = part(QString(), "infoValue", panel);
        lblInfoValue[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lblInfoValue[i]->setMinimumWidth(100);
        grid->addWidget(caption, i, 0);
        grid->addWidget(lblInfoValue[i], i, 1);
    }
    // An empty sixth row takes the spare height, so the five value rows stay packed at the top.
    grid->setRowStretch(5, 1);
    return panel;
}

QWidget *BoardLayout::buildBooks(QWidget *board) {
    pnZay = new QFrame(board);
    pnZaySplitter = new QSplitter(Qt::Horizontal, pnZay);
    pnZaySplitter->setHandleWidth(SplitterWidth);
    pnZaySplitter->setChildrenCollapsible(false);
    pnZayLeft = new QSplitter(Qt::Vertical, pnZaySplitter);
    pnZayLeft->setObjectName(QStringLiteral("pnZayLeft"));
    pnZayLeft->setHandleWidth(SplitterWidth);
    pnZayLeft->setChildrenCollapsible(false);
    // buildBook sets cxGridZSale and lblInstName[0] through its reference parameters. This call
    // order fixes which book is index 0 and which is index 1 in lblInstName.
    pnZayLeft->addWidget(buildBook(pnZayLeft, QStringLiteral("Заявки на продажу/покупку"), cxGridZSale,
                                   lblInstName[0], &Panel4));
    pnZayLeft->addWidget(buildBook(pnZayLeft, QStringLiteral("Заявки на покупку/продажу"), cxGridZBuy,
                                   lblInstName[1], &Panel5));
    pnZaySplitter->addWidget(pnZayLeft);
    // Only the two left books get a new-order label; the non-system book passes nullptr and gets a
    // stretch in its place.
    pnZaySplitter->addWidget(buildBook(pnZaySplitter, QStringLiteral("Заявки на внесистемная"), cxGridNoSys,
                                       lblInstName[2], nullptr));
    // A wider board widens the non-system book only, as the left column keeps its width.
    pnZaySplitter->setStretchFactor(0, 0);
    pnZaySplitter->setStretchFactor(1, 1);
    // A taller board resizes the left column but not its width, so the column's own resizes must
    // also re-halve its two books.
    pnZayLeft->installEventFilter(this);
    // A wider area leaves the column as it is, so the area's own growth asks for halves too.
    pnZaySplitter->installEventFilter(this);

    auto *layout = new QVBoxLayout(pnZay);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnZaySplitter);
    return pnZay;
}

// Returns the header-over-grid region and hands back, through its out parameters, the grid, the
// instrument-name label and, when newOrder is given, the new-order label. In the header row the
// name takes one share and the caption two.
QWidget *BoardLayout::buildBook(QWidget *parent, const QString &caption, DatasetGrid *&grid, QLabel *&name,
                                ClickLabel **newOrder) {
    auto *header = new QFrame(parent);
    header->setProperty("boardPart", QStringLiteral("bookHeader"));
    header->setFixedHeight(BookHeaderHeight);
    name = part(QString(), "instName", header);
    QLabel *title = part(caption, "bookCaption", header);
    title->setAlignment(Qt::AlignCenter);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(name, 1);
    row->addWidget(title, 2);
    if (newOrder) {
        *newOrder = new ClickLabel(QStringLiteral("Новая заявка"), header);
        (*newOrder)->setProperty("boardPart", QStringLiteral("newOrder"));
        (*newOrder)->setAlignment(Qt::AlignCenter);
        (*newOrder)->setFixedWidth(112);
        row->addWidget(*newOrder, 0);
    } else {
        row->addStretch(1);
    }
    // The grid hangs under the parent rather than the header, because titled places it below the
    // header.
    grid = new DatasetGrid(parent);
    return titled(header, grid, parent);
}

QFrame *BoardLayout::buildAccounts(QWidget *board) {
    pnAcc = new QFrame(board);
    auto *header = new QFrame(pnAcc);
    header->setProperty("boardPart", QStringLiteral("bookHeader"));
    header->setFixedHeight(TitleHeight);
    QLabel *caption = part(QStringLiteral("  Счета"), "bookCaption", header);
    btnBig = new QToolButton(header);
    btnBig->setObjectName(QStringLiteral("btnBig"));
    btnBig->setFixedSize(23, 22);
    btnBig->setIcon(board->style()->standardIcon(QStyle::SP_TitleBarUnshadeButton));
    Panel6 = new ClickLabel(QStringLiteral("Обновить"), header);
    Panel6->setProperty("boardPart", QStringLiteral("title"));
    Panel6->setAlignment(Qt::AlignCenter);
    Panel6->setFixedSize(112, 22);
    edDay = box(88, header);
    edDay->setObjectName(QStringLiteral("edDay"));
    edTime = box(66, header);
    edTime->setObjectName(QStringLiteral("edTime"));

    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 2, 4, 2);
    row->setSpacing(4);
    row->addWidget(caption);
    row->addWidget(btnBig);
    row->addWidget(Panel6);
    row->addWidget(edDay);
    row->addWidget(edTime);
    row->addStretch(1);

    cxGridAcc = new DatasetGrid(pnAcc);
    cxGridAcc->setObjectName(QStringLiteral("cxGridAcc"));
    auto *layout = new QVBoxLayout(pnAcc);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(cxGridAcc, 1);
    connect(btnBig, &QToolButton::clicked, this, &BoardLayout::btnBigClick);
    // The panel starts folded, showing only its header until the toggle or BoardMemory opens it.
    setAccountsHeight(AccountsCollapsed);
    return pnAcc;
}

void BoardLayout::btnBigClick() {
    // The toggle goes by the panel's real height, and any height but AccountsCollapsed counts as
    // open. For example, 160 folds to 30, and 30 opens to 160.
    setAccountsHeight(pnAcc->height() == AccountsCollapsed ? AccountsExpanded : AccountsCollapsed);
}

void BoardLayout::setAccountsHeight(int height) {
    pnAcc->setFixedHeight(height);
    // Folded, the panel is its header bar: the grid would only squeeze it.
    cxGridAcc->setVisible(height > AccountsCollapsed);
}

void BoardLayout::tmrTimeTimer() {
    // Writes only the time of day, once a second; edDay is not set here.
    edTime->setText(FormatDateTime(QStringLiteral("hh:nn:ss"), QDateTime::currentDateTime()));
}

bool BoardLayout::eventFilter(QObject *watched, QEvent *event) {
    // Applied once the splitter has placed both books: new sizes set from inside its layout
    // pass were overtaken by the stale place it then gave the non-system book, and the column
    // was painted across it.
    if ((watched == pnZayLeft || watched == pnZaySplitter) && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, &BoardLayout::pnZayLeftResize, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

// Splits the horizontal splitter's width, less its handle, in halves. For example, a width of 804
// with a 3 px handle gives 400 and 401. The horizontal sizes are set only when they differ, so the
// queued call does not set them again when nothing changed.
void BoardLayout::pnZayLeftResize() {
    const int left = (pnZaySplitter->width() - pnZaySplitter->handleWidth()) / 2;
    if (pnZaySplitter->sizes().value(0) != left)
        pnZaySplitter->setSizes({left, pnZaySplitter->width() - pnZaySplitter->handleWidth() - left});
    const int top = pnZayLeft->height() / 2;
    pnZayLeft->setSizes({top, pnZayLeft->height() - pnZayLeft->handleWidth() - top});
}

// A value is cleared when the query is inactive or empty, or when its field is missing or null.
// Otherwise it shows the field's display format through FormatFloat, or its plain text when no
// format is set. Only the current row is read.
void BoardLayout::showStatistics(DbQuery &qDzrg) {
    const char *const fields[5] = {"MAXCOST", "MINCOST", "DZ_SMAX", "DZ_SMIN", "DZ_KLST"};
    const bool hasRow = qDzrg.isActive() && !qDzrg.isEmpty();
    for (int i = 0; i < 5; ++i) {
        DbField *field = hasRow ? qDzrg.findField(QString::fromLatin1(fields[i])) : nullptr;
        if (!field || field->isNull()) {
            lblInfoValue[i]->clear();
            continue;
        }
        lblInfoValue[i]->setText(field->displayFormat().isEmpty()
                                     ? field->asString()
                                     : FormatFloat(field->displayFormat(), field->asFloat()));
    }
}

// Each of the three book headers shows the same instrument name.
void BoardLayout::showInstrumentName(const QString &name) {
    for (QLabel *label : lblInstName)
        label->setText(name);
}

// A call during a running flash resets the count to eight, so the blinking lasts longer instead of
// a second timer starting.
void BoardLayout::flashDeals() {
    m_flashSteps = FlashSteps;
    m_flash->start();
}

// Tracing from 8: steps 7, 5, 3 and 1 light the title, and 6, 4, 2 and 0 leave it plain. At 0 the
// timer stops, so the title always ends unlit. Unpolishing and repolishing makes the style sheet
// see the new flash property.
void BoardLayout::flashStep() {
    --m_flashSteps;
    pnDealsTitle->setProperty("flash", m_flashSteps > 0 && m_flashSteps % 2 == 1);
    pnDealsTitle->style()->unpolish(pnDealsTitle);
    pnDealsTitle->style()->polish(pnDealsTitle);
    if (m_flashSteps <= 0)
        m_flash->stop();
}
