#pragma once

#include <QApplication>
#include <QPointer>
#include <QTranslator>

// The application object: every error that a handler lets through is shown to the user
// instead of crossing the event loop, and the program goes on. A window that closes with the
// keyboard hands it on to the one below it. Qt's own words (buttons of the boxes, the file and
// print dialogs, the calendar) are Russian whatever the workstation's locale.
class TerminalApplication : public QApplication {
    Q_OBJECT

public:
    TerminalApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    static void useUtf8CharacterLocale();
    void speakRussian();
    void followKeyboard(QObject *receiver, const QEvent *event);
    static void handKeyboardOnFrom(QWidget *closed);

    QPointer<QWidget> m_keyboardWindow;
    QTranslator m_qtTexts;
};
