/*
 * Acts as the dealer for modal windows during a test, through an application-wide event filter
 * that lives as long as the object. When a top-level widget inheriting a registered class name is
 * shown, play() counts it and queues that class's step against the window. After the step, the
 * window is rejected if it is still a visible dialog. when() and the queued call share m_steps by
 * class name.
 */
#include "modalscript.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

ModalScript::ModalScript() {
    qApp->installEventFilter(this);
}

ModalScript::~ModalScript() {
    qApp->removeEventFilter(this);
}

void ModalScript::when(const char *className, Step step) {
    m_steps.insert(className, std::move(step));
}

bool ModalScript::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto *window = static_cast<QWidget *>(watched);
    if (!window->isWindow())
        return false;
    // QHash order is unspecified, so a window matching several registered names runs only one of
    // their steps, and which one is not fixed.
    for (auto it = m_steps.cbegin(); it != m_steps.cend(); ++it) {
        if (window->inherits(it.key().constData())) {
            play(window, it.key());
            break;
        }
    }
    return false;
}

void ModalScript::play(QWidget *window, const QByteArray &className) {
    ++m_shown[className];
    // Queued: the window's exec() has to be waiting before the dealer acts.
    QMetaObject::invokeMethod(
        window,
        [this, className, guarded = QPointer<QWidget>(window)] {
            // The step is looked up when the call runs, and the QPointer skips it if the window
            // was deleted before then.
            if (const Step &step = m_steps.value(className); step && guarded)
                step(guarded);
            // Rejecting ends the dialog's exec() loop, so the command that opened it returns.
            if (auto *dialog = qobject_cast<QDialog *>(guarded.data()); dialog && dialog->isVisible())
                dialog->reject();
        },
        Qt::QueuedConnection);
}
