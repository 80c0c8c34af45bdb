/*
 * Records each box call in order instead of showing anything, answers confirmations from a queue,
 * and tracks which parents have a notice open. install() makes it the MessageBox instance.
 */
#include "recordingmessagebox.h"

void RecordingMessageBox::show(QWidget *, const QString &caption, const QString &text) {
    m_shown.append({caption, text, false});
}

bool RecordingMessageBox::confirm(QWidget *, const QString &caption, const QString &text) {
    m_shown.append({caption, text, true});
    // Queued answers are used first in, first out. An empty queue answers false.
    return m_answers.isEmpty() ? false : m_answers.takeFirst();
}

void RecordingMessageBox::notify(QWidget *parent, const QString &caption, const QString &text) {
    m_shown.append({caption, text, false, true});
    // Each parent is listed once, so a single withdraw closes its notice however often it was
    // notified.
    if (!m_openNotices.contains(parent))
        m_openNotices.append(parent);
}

void RecordingMessageBox::withdraw(QWidget *parent) {
    m_openNotices.removeAll(parent);
}

void RecordingMessageBox::setNextAnswer(bool yes) {
    m_answers.append(yes);
}

QString RecordingMessageBox::lastText() const {
    return m_shown.isEmpty() ? QString() : m_shown.last().text;
}

void RecordingMessageBox::clear() {
    m_shown.clear();
    m_answers.clear();
    m_openNotices.clear();
}

RecordingMessageBox *RecordingMessageBox::install() {
    auto box = std::make_unique<RecordingMessageBox>();
    RecordingMessageBox *raw = box.get();
    MessageBox::setInstance(std::move(box));
    return raw;
}
