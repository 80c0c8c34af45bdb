#include "terminalapplication.h"

#include "ui/common/errorbox.h"

#include <clocale>
#include <cstring>
#ifdef Q_OS_UNIX
#include <langinfo.h>
#endif

TerminalApplication::TerminalApplication(int &argc, char **argv)
    : QApplication(argc, argv) {
    useUtf8CharacterLocale();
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

bool TerminalApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ShowUnhandledError(error);
    } catch (...) {
        ShowUnhandledError(std::runtime_error("Неизвестная ошибка"));
    }
    return false;
}
