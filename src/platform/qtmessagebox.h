#pragma once

#include "messagebox.h"

// The message boxes a user sees: QMessageBox with the terminal's captions.
class QtMessageBox : public MessageBox {
public:
    void show(QWidget *parent, const QString &caption, const QString &text) override;
    bool confirm(QWidget *parent, const QString &caption, const QString &text) override;
    void notify(QWidget *parent, const QString &caption, const QString &text) override;
    void withdraw(QWidget *parent) override;

    // The object name of a notice's box.
    static QString noticeName();
};
