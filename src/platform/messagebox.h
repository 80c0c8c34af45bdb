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

    static MessageBox &instance();
    // Installs another implementation and returns the one it replaces.
    static std::unique_ptr<MessageBox> setInstance(std::unique_ptr<MessageBox> box);
};
