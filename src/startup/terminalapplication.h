#pragma once

#include <QApplication>

// The application object: every error that a handler lets through is shown to the user
// instead of crossing the event loop, and the program goes on.
class TerminalApplication : public QApplication {
    Q_OBJECT

public:
    TerminalApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    static void useUtf8CharacterLocale();
};
