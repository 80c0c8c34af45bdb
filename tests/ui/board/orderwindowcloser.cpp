/*
 * Watches every object of the application for the Show of an order window, records its inputs and
 * closes it.
 */
#include "orderwindowcloser.h"

#include "ui/order/tfrmzay.h"

#include <QApplication>
#include <QEvent>

OrderWindowCloser::OrderWindowCloser() {
    qApp->installEventFilter(this);
}

bool OrderWindowCloser::eventFilter(QObject *watched, QEvent *event) {
    auto *form = qobject_cast<TFrmZay *>(watched);
    if (form && event->type() == QEvent::Show) {
        opened.append({form->ID, form->OperType, form->BuySale, form->cbbInVal});
        // Queued, so the reject runs once the window's modal loop is running.
        QMetaObject::invokeMethod(form, &QDialog::reject, Qt::QueuedConnection);
    }
    return false;
}
