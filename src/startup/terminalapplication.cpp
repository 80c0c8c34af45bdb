#include "terminalapplication.h"

#include "ui/common/errorbox.h"

TerminalApplication::TerminalApplication(int &argc, char **argv)
    : QApplication(argc, argv) {}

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
