/*
 * Keeps the one MessageBox implementation in a function-local static. It starts as a QtMessageBox
 * until setInstance swaps in another and returns the old one.
 */
#include "messagebox.h"

#include "qtmessagebox.h"

namespace {

std::unique_ptr<MessageBox> &current() {
    static std::unique_ptr<MessageBox> box = std::make_unique<QtMessageBox>();
    return box;
}

} // namespace

void MessageBox::notify(QWidget *parent, const QString &caption, const QString &text) {
    show(parent, caption, text);
}

// The base class has no notice to close.
void MessageBox::withdraw(QWidget *) {}

MessageBox &MessageBox::instance() {
    return *current();
}

std::unique_ptr<MessageBox> MessageBox::setInstance(std::unique_ptr<MessageBox> box) {
    std::swap(current(), box);
    return box;
}
