#include "terminalapplication.h"

#include "ui/common/errorbox.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QWidget>

#include <clocale>
#include <cstring>
#ifdef Q_OS_UNIX
#include <langinfo.h>
#endif

TerminalApplication::TerminalApplication(int &argc, char **argv)
    : QApplication(argc, argv) {
    useUtf8CharacterLocale();
    speakRussian();
}

void TerminalApplication::speakRussian() {
    // The locale names the months and days of the calendar and the file dialog's columns. The
    // figures do not follow it: their separators are the workstation's (core/numbertext).
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    // Debian ships Qt's translations apart (qt6-translations-l10n); without them Qt speaks
    // English, as before.
    if (m_qtTexts.load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&m_qtTexts);
}

void TerminalApplication::useUtf8CharacterLocale() {
    // Qt's own texts are UTF-8 whatever the locale, but window titles also reach the X server
    // through the C library's conversion: started from a POSIX-locale shell, the legacy title
    // property came out garbled and tools that read it (xdotool among them) found no window.
#ifdef Q_OS_UNIX
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
#endif
}

// Qt has let go of the active window by the time a hiding one hears of it, so the window that
// holds the keyboard is followed from its activation. Every event passes here: the two that
// matter are told by their type first.
void TerminalApplication::followKeyboard(QObject *receiver, const QEvent *event) {
    if (event->type() == QEvent::WindowActivate && receiver->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(receiver);
        if (widget->isWindow())
            m_keyboardWindow = widget;
    } else if (event->type() == QEvent::Hide && m_keyboardWindow && receiver == m_keyboardWindow.data()) {
        handKeyboardOnFrom(m_keyboardWindow);
    }
}

// A window manager gives the keyboard back to the window below a closed one; without one (a
// bare X server, a kiosk session) the focus fell to the screen's root and every key a dealer
// typed after closing the order window or a message went nowhere.
void TerminalApplication::handKeyboardOnFrom(QWidget *closed) {
    QPointer<QWidget> owner = closed->parentWidget() ? closed->parentWidget()->window() : nullptr;
    // Decided once the hide is done, when the closed window has left the modal stack.
    QTimer::singleShot(0, [owner] {
        const QWidget *active = activeWindow();
        if (active && active->isVisible())
            return;
        QWidget *next = activeModalWidget();
        if (!next && owner && owner->isVisible())
            next = owner;
        if (next)
            next->activateWindow();
    });
}

bool TerminalApplication::notify(QObject *receiver, QEvent *event) {
    try {
        followKeyboard(receiver, event);
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ShowUnhandledError(error);
    } catch (...) {
        ShowUnhandledError(std::runtime_error("Неизвестная ошибка"));
    }
    return false;
}
