#pragma once

#include <QApplication>
#include <QPointer>

// The application object: every error that a handler lets through is shown to the user
// instead of crossing the event loop, and the program goes on. A window that closes with the
// keyboard hands it on to the one below it.
class TerminalApplication : public QApplication {
    Q_OBJECT

public:
    TerminalApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    static void useUtf8CharacterLocale();
    void followKeyboard(QObject *receiver, const QEvent *event);
    static void handKeyboardOnFrom(QWidget *closed);

    QPointer<QWidget> m_keyboardWindow;
};
