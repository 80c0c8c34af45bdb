#pragma once

#include "core/dealersection.h"

#include <QWidget>

class ClickLabel;
class HomePicture;
class QFrame;
class QLabel;
class QStackedLayout;

// The frame the trader works in: top bar with the page title, the address line and "Выход",
// the content area holding the pages, the status line, and the page menu.
class TMainForm : public QWidget {
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);

    // Address texts of the pages; display text only, nothing connects to them.
    static QString StartAddress();
    static QString BoardAddress();
    static QString ArchiveAddress();

    void SetVars();
    // The dealer whose layout the pages restore, and where it is kept when the window closes.
    void setDealerSection(const TDealerSection &section) { m_dealer = section; }

    QFrame *pnTools = nullptr;
    QLabel *pnPage_Title = nullptr;
    QFrame *pnTool_PageAdress = nullptr;
    ClickLabel *pnPage_URI = nullptr;
    ClickLabel *pnTool_Menu = nullptr;
    QFrame *pnContent = nullptr;
    HomePicture *ImgHomePage = nullptr;
    QLabel *pnFooter = nullptr;
    QFrame *pnMenu = nullptr;
    ClickLabel *pnTablo = nullptr;
    ClickLabel *pnArxiv = nullptr;
    ClickLabel *pnClose = nullptr;

    void pnPage_URIClick();
    void pnTabloClick();
    void pnArxivClick();
    void pnCloseClick();
    void pnTool_MenuClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QFrame *buildTopBar();
    QFrame *buildMenu();
    void placePage(QWidget *page);
    void FormShow();
    bool FormClose();         // throws; true when the window may close
    void WriteLogoutRecord(); // throws DbError
    bool LeaveWithoutLogout();
    void saveLayout();

    QStackedLayout *m_pages = nullptr;
    bool m_firstShowDone = false;
    // The dealer has been told that the logout record cannot be written; the next close may
    // end the program without it.
    bool m_toldLogoutUnwritable = false;
    TDealerSection m_dealer;
};

extern TMainForm *MainForm;
