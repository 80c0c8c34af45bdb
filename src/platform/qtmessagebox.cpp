#include "qtmessagebox.h"

#include <QMessageBox>

void QtMessageBox::show(QWidget *parent, const QString &caption, const QString &text) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

bool QtMessageBox::confirm(QWidget *parent, const QString &caption, const QString &text) {
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Yes | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Yes;
}

QString QtMessageBox::noticeName() {
    return QStringLiteral("notice");
}

void QtMessageBox::notify(QWidget *parent, const QString &caption, const QString &text) {
    // The notice is its parent's child, found again by name: it goes with its window.
    auto *box = parent ? parent->findChild<QMessageBox *>(noticeName(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!box) {
        box = new QMessageBox(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
        box->setObjectName(noticeName());
        box->setWindowModality(Qt::NonModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
    }
    box->setWindowTitle(caption);
    box->setText(text);
    box->show();
    box->raise();
}

void QtMessageBox::withdraw(QWidget *parent) {
    if (!parent)
        return;
    if (auto *box = parent->findChild<QMessageBox *>(noticeName(), Qt::FindDirectChildrenOnly)) {
        // Deleted later: a notice shown before then must be a box of its own.
        box->setObjectName(QString());
        box->close();
    }
}
