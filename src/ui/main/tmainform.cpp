/*
 * Builds and runs the main window. The constructor stacks a fixed-height top bar, the stretching
 * content area and a fixed-height status line, and creates the page menu hidden, placed by
 * coordinates over the window. On the first show the reference tables are opened and SetVars fills
 * the status line. The address line and Escape toggle the menu. Menu entries lay a new board or
 * archive page over the home picture. closeEvent accepts a close only when FormClose allows it,
 * then stores the window and page layouts for the dealer.
 */
#include "tmainform.h"

#include "core/globalvars.h"
#include "db/dberror.h"
#include "db/sqlbuilders.h"
#include "db/tdm.h"
#include "homepicture.h"
#include "main_statements.h"
#include "platform/messagebox.h"
#include "ui/archive/tfrmbitim.h"
#include "ui/board/tfrmtablo.h"
#include "ui/common/clicklabel.h"
#include "ui/common/errorbox.h"
#include "windowplacement.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

TMainForm *MainForm = nullptr;

namespace {

constexpr int BarHeight = 48;
// The leading spaces indent the address inside its label.
const QString AddressHost = QStringLiteral("   wss://swap.ardvalia-fx.com");

} // namespace

TMainForm::TMainForm(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("MainForm"));
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(QStringLiteral("Деривативы"));
    resize(1280, 800);

    pnContent = new QFrame(this);
    pnContent->setObjectName(QStringLiteral("pnContent"));
    m_pages = new QStackedLayout(pnContent);
    // StackAll keeps every stacked widget visible, so the picture stays beneath the pages. That is
    // why placePage makes each page fill its background and raises it.
    m_pages->setStackingMode(QStackedLayout::StackAll);
    ImgHomePage = new HomePicture(pnContent);
    m_pages->addWidget(ImgHomePage);

    pnFooter = new QLabel(this);
    pnFooter->setObjectName(QStringLiteral("pnFooter"));
    pnFooter->setFixedHeight(BarHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTopBar());
    layout->addWidget(pnContent, 1);
    layout->addWidget(pnFooter);

    // The menu is built last and kept out of every layout, so it floats over the content when
    // shown.
    pnMenu = buildMenu();
}

QString TMainForm::StartAddress() {
    // The three addresses share host and port and differ only in their path.
    return AddressHost + QStringLiteral(":1524/swap/trading/tablo");
}
QString TMainForm::BoardAddress() {
    return AddressHost + QStringLiteral(":1524/swap/trading");
}
QString TMainForm::ArchiveAddress() {
    return AddressHost + QStringLiteral(":1524/swap/archivedeals");
}

QFrame *TMainForm::buildTopBar() {
    pnTools = new QFrame(this);
    pnTools->setObjectName(QStringLiteral("pnTools"));
    pnTools->setFixedHeight(BarHeight);

    // The title (300 px) and the exit label (100 px) have fixed widths; the address frame takes
    // the rest through stretch 1.
    pnPage_Title = new QLabel(QStringLiteral("Табло торгов"), pnTools);
    pnPage_Title->setObjectName(QStringLiteral("pnPage_Title"));
    pnPage_Title->setFixedWidth(300);
    pnPage_Title->setAlignment(Qt::AlignCenter);

    pnTool_PageAdress = new QFrame(pnTools);
    pnTool_PageAdress->setObjectName(QStringLiteral("pnTool_PageAdress"));
    pnPage_URI = new ClickLabel(StartAddress(), pnTool_PageAdress);
    pnPage_URI->setObjectName(QStringLiteral("pnPage_URI"));
    pnPage_URI->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto *addressLayout = new QHBoxLayout(pnTool_PageAdress);
    addressLayout->setContentsMargins(10, 10, 10, 10);
    addressLayout->addWidget(pnPage_URI);

    pnTool_Menu = new ClickLabel(QStringLiteral("Выход"), pnTools);
    pnTool_Menu->setObjectName(QStringLiteral("pnTool_Menu"));
    pnTool_Menu->setFixedWidth(100);
    pnTool_Menu->setAlignment(Qt::AlignCenter);

    auto *layout = new QHBoxLayout(pnTools);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnPage_Title);
    layout->addWidget(pnTool_PageAdress, 1);
    layout->addWidget(pnTool_Menu);

    connect(pnPage_URI, &ClickLabel::clicked, this, &TMainForm::pnPage_URIClick);
    connect(pnTool_Menu, &ClickLabel::clicked, this, &TMainForm::pnTool_MenuClick);
    return pnTools;
}

QFrame *TMainForm::buildMenu() {
    auto *menu = new QFrame(this);
    menu->setObjectName(QStringLiteral("pnMenu"));
    // The menu is placed just below the 48 px top bar and just right of the 300 px title.
    menu->setGeometry(312, 53, 305, 116);
    menu->hide();

    // Each entry binds a reference to a member pointer, so the loop fills pnTablo, pnArxiv and
    // pnClose. The rows are 37 px apart and 32 px tall.
    const struct {
        ClickLabel *&entry;
        const char *name;
        QString text;
        int top;
        void (TMainForm::*handler)();
    } entries[] = {
        {pnTablo, "pnTablo", QStringLiteral("Табло торгов"), 5, &TMainForm::pnTabloClick},
        {pnArxiv, "pnArxiv", QStringLiteral("Архив сделок"), 42, &TMainForm::pnArxivClick},
        {pnClose, "pnClose", QStringLiteral("Закрыть"), 79, &TMainForm::pnCloseClick},
    };
    for (const auto &e : entries) {
        e.entry = new ClickLabel(e.text, menu);
        e.entry->setObjectName(QString::fromLatin1(e.name));
        e.entry->setGeometry(6, e.top, 292, 32);
        connect(e.entry, &ClickLabel::clicked, this, e.handler);
    }
    // Escape counts only while focus is in the menu or its children, and toggles it, which closes
    // an open menu.
    connect(
        new QShortcut(QKeySequence(Qt::Key_Escape), menu, nullptr, nullptr, Qt::WidgetWithChildrenShortcut),
        &QShortcut::activated, this, &TMainForm::pnPage_URIClick);
    return menu;
}

void TMainForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // showEvent fires on every show, for example after un-minimising; the flag lets FormShow run
    // once.
    if (m_firstShowDone)
        return;
    m_firstShowDone = true;
    FormShow();
}

void TMainForm::FormShow() {
    pnMenu->hide();
    try {
        DM->OpenRefTables();
        SetVars();
        // With no participant code the window closes itself at once, going through closeEvent.
        if (AppUser.us_ccl <= 0)
            close();
    } catch (const std::exception &error) {
        // While the connection is still up, the exception ends FormShow without a message.
        if (!DM->Conn.isConnected())
            MessageBox::instance().show(this, QStringLiteral("Деривативы"),
                                        QStringLiteral("Нет соединения: ") + ErrorText(error));
    }
}

void TMainForm::SetVars() {
    // A failed connection is noted in the status line, and the method carries on.
    if (!DM->OpenConn())
        pnFooter->setText(QStringLiteral("База HE соединена"));

    // The shared query is closed, given the current participant and reopened, so it is read
    // afresh.
    DM->SE_BANKNAME.close();
    DM->SE_BANKNAME.paramByName(QStringLiteral("P_CCL")).setValue(DbValue::fromInt(AppUser.us_ccl));
    DM->SE_BANKNAME.open();
    // With no row, the bank part of the status line stays empty.
    const QString bankName = TDM::IsActiveAndHasRecord(DM->SE_BANKNAME)
                                 ? DM->SE_BANKNAME.fieldByName(QStringLiteral("UL_LNAME")).asString()
                                 : QString();

    const QString tabs = QStringLiteral("\t\t\t");
    // The trader's name is cut to 20 characters; the three parts are separated by three tabs each.
    pnFooter->setText(QStringLiteral("Банк:  [") + bankName + QStringLiteral(" ]") + tabs +
                      QStringLiteral(" Трейдер: ") + QStringLiteral(" [") + AppUser.ln_sname.left(20) +
                      QStringLiteral("]") + tabs + QStringLiteral("Состояние системы: ") +
                      QStringLiteral("[") + AppUser.tb_sost + QStringLiteral("]"));
}

void TMainForm::pnPage_URIClick() {
    // Focus is tested before the toggle, because hiding the menu moves the focus out of it.
    const bool menuHadFocus = pnMenu->isAncestorOf(focusWidget());
    pnMenu->setVisible(!pnMenu->isVisible());
    // Pages raise themselves when placed, so the menu is raised on each toggle to stay on top.
    pnMenu->raise();
    // From the keyboard the menu is worked where it opens; the address line gets the focus back
    // when it closes, rather than leaving it on a hidden entry.
    if (pnMenu->isVisible() && pnPage_URI->hasFocus())
        pnTablo->setFocus(Qt::TabFocusReason);
    else if (menuHadFocus)
        pnPage_URI->setFocus(Qt::OtherFocusReason);
}

void TMainForm::placePage(QWidget *page) {
    // The Qt::Widget flag makes the page a child drawn inside the content area.
    page->setParent(pnContent, Qt::Widget);
    // An opaque page hides the picture and the earlier pages beneath it.
    page->setAutoFillBackground(true);
    // Pages are only added here, so each click leaves the earlier pages beneath the new one.
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
    page->show();
    page->raise();
}

void TMainForm::pnTabloClick() {
    pnMenu->hide();
    // FrmTablo is repointed to the newest board each time.
    FrmTablo = new TFrmTablo;
    FrmTablo->setDealerSection(m_dealer);
    // An empty message restores the usual status line by querying the database again through
    // SetVars.
    connect(FrmTablo, &TFrmTablo::statusMessage, this, [this](const QString &text) {
        if (text.isEmpty())
            SetVars();
        else
            pnFooter->setText(text);
    });
    placePage(FrmTablo);
    pnPage_URI->setText(BoardAddress());
    pnPage_Title->setText(QStringLiteral("Табло торгов"));
}

void TMainForm::pnArxivClick() {
    pnMenu->hide();
    pnPage_URI->setText(ArchiveAddress());
    pnPage_Title->setText(QStringLiteral("Архив сделок"));
    FrmBitim = new TFrmBitim;
    FrmBitim->restoreLayout(m_dealer);
    placePage(FrmBitim);
}

void TMainForm::pnCloseClick() {
    close();
}

void TMainForm::pnTool_MenuClick() {
    close();
}

void TMainForm::closeEvent(QCloseEvent *event) {
    // The window stays open when the logout record cannot be written; a later close tries again.
    event->ignore();
    try {
        if (!FormClose())
            return;
    } catch (const std::exception &error) {
        ShowUnhandledError(error);
        return;
    }
    // Layouts are stored only once FormClose has allowed the close.
    saveLayout();
    event->accept();
}

// The pages are not closed with the program: the newest of each kind keeps its layout here.
void TMainForm::saveLayout() {
    // Without a valid dealer section, nothing is stored.
    if (!m_dealer.isValid())
        return;
    WindowPlacement::keep(*this, m_dealer);
    // A page counts only while it still sits in the content area.
    if (FrmTablo && pnContent->isAncestorOf(FrmTablo))
        FrmTablo->saveLayout();
    if (FrmBitim && pnContent->isAncestorOf(FrmBitim))
        FrmBitim->saveLayout();
}

bool TMainForm::FormClose() {
    // With no user code, nothing is written and the window may close.
    if (AppUser.us_cod <= 0)
        return true;

    // A session known to be lost is replaced first: the record must be written as the dealer.
    if (!DM->IsBound() && !DM->Reconnect())
        return LeaveWithoutLogout();
    try {
        WriteLogoutRecord();
    } catch (const DbError &) {
        // A DbError with the connection still up goes to closeEvent, which shows it and keeps the
        // window open.
        if (DM->Conn.isConnected())
            throw;
        // The loss came to light on this very call.
        if (!DM->Reconnect())
            return LeaveWithoutLogout();
        // The retry after a reconnect is not caught here; a second failure reaches closeEvent.
        WriteLogoutRecord();
    }

    // The working row is removed only after the logout record has gone through.
    DM->ExecCommand(
        GetDeleteSQL(MainSql::WorkTable, {MainSql::WorkUserColumn}, {DbValue::fromInt(AppUser.us_cod)}));
    return true;
}

void TMainForm::WriteLogoutRecord() {
    // The query object is shared through DM, so every parameter is set again on each call.
    DbQuery &protocol = DM->qProcProtInsert;
    protocol.close();
    protocol.paramByName(QStringLiteral("PBUID")).setValue(DbValue::fromInt(-1));
    protocol.paramByName(QStringLiteral("PTYPE")).setValue(DbValue::fromInt(MainSql::LogoutProtocolType));
    protocol.paramByName(QStringLiteral("PCCL")).setValue(DbValue::fromInt(AppUser.us_ccl));
    protocol.paramByName(QStringLiteral("PUSER")).setValue(DbValue::fromInt(AppUser.us_cod));
    protocol.paramByName(QStringLiteral("RES")).clear();
    protocol.paramByName(QStringLiteral("RESSTR")).setValue(DbValue::fromText(QString()));
    protocol.execute();
}

bool TMainForm::LeaveWithoutLogout() {
    // Without this way out a terminal that lost its database could only be killed.
    if (!m_toldLogoutUnwritable) {
        m_toldLogoutUnwritable = true;
        MessageBox::instance().show(
            this, QStringLiteral("Деривативы"),
            QStringLiteral("Связь с торговой системой не восстановлена: выход из системы не записан. "
                           "Закройте окно ещё раз, чтобы выйти без этой записи."));
        return false;
    }
    return MessageBox::instance().confirm(
        this, QStringLiteral("Деривативы"),
        QStringLiteral(
            "Связь с торговой системой не восстановлена. Выйти из программы без записи о выходе?"));
}
