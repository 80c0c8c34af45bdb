/*
 * Builds the shared pieces of the small dialogs: a field column with fixed margins and spacing, a
 * right-aligned button row, a separator line, a step that closes the column and fixes the dialog's
 * size, and a message shown under one common caption.
 */
#include "dialogparts.h"

#include "platform/messagebox.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace DialogParts {

QFrame *separatorLine(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("lnSeparator"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

QHBoxLayout *buttonRow(std::initializer_list<QPushButton *> buttons) {
    // The row has no parent; the layout it is added to takes it over.
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton *button : buttons)
        row->addWidget(button);
    return row;
}

QVBoxLayout *fieldColumn(QDialog *dialog) {
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(6);
    return column;
}

void finishFieldColumn(QDialog *dialog, QVBoxLayout *column, QLayout *buttons, int width) {
    column->addSpacing(6);
    column->addWidget(separatorLine(dialog));
    column->addSpacing(2);
    column->addLayout(buttons);
    dialog->setFixedWidth(width);
    // SetFixedSize keeps the height at what the layout holds, while the width stays the one given.
    column->setSizeConstraint(QLayout::SetFixedSize);
}

void say(QWidget *parent, const QString &text) {
    MessageBox::instance().show(parent, QStringLiteral("Сообщение"), text);
}

} // namespace DialogParts
