#pragma once

#include <initializer_list>

class QDialog;
class QFrame;
class QHBoxLayout;
class QLayout;
class QPushButton;
class QString;
class QVBoxLayout;
class QWidget;

// The pieces the small dialogs are built from, so that they look and speak alike.
namespace DialogParts {

// The thin line between a dialog's fields and its buttons.
QFrame *separatorLine(QWidget *parent);

// The buttons in a row, pushed to its right end.
QHBoxLayout *buttonRow(std::initializer_list<QPushButton *> buttons);

// The column a dialog of labelled fields stacks its rows in.
QVBoxLayout *fieldColumn(QDialog *dialog);

// Ends the column with the separator line and the buttons, and fixes the dialog's size: the
// given width, the height of what it holds.
void finishFieldColumn(QDialog *dialog, QVBoxLayout *column, QLayout *buttons, int width);

// A message to the user under the dialogs' common caption.
void say(QWidget *parent, const QString &text);

} // namespace DialogParts
