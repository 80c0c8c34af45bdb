#pragma once

#include <QString>
#include <memory>

class QWidget;

// Modal message boxes of the terminal. Windows never call QMessageBox themselves: they go
// through instance(), which tests replace with a recording implementation to read the texts
// and answer confirmations in advance.
class MessageBox {
public:
    virtual ~MessageBox() = default;

    // A box with the caption, the text and one OK button.
    virtual void show(QWidget *parent, const QString &caption, const QString &text) = 0;
    // A warning with Yes and Cancel buttons; true when the user chose Yes.
    virtual bool confirm(QWidget *parent, const QString &caption, const QString &text) = 0;
    // A box with one OK button that waits for nobody: the window behind it goes on working
    // (a timer that would wait in a modal box's loop keeps firing). One notice per parent: a
    // second replaces the text of the one still open. Stand-ins whose boxes never wait show
    // it as any box.
    virtual void notify(QWidget *parent, const QString &caption, const QString &text);
    // Closes the parent's notice when it is still open.
    virtual void withdraw(QWidget *parent);

    static MessageBox &instance();
    // Installs another implementation and returns the one it replaces.
    static std::unique_ptr<MessageBox> setInstance(std::unique_ptr<MessageBox> box);
};
