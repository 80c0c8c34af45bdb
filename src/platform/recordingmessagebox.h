#pragma once

#include "messagebox.h"

#include <QList>
#include <QString>

// Stands in for the message boxes in tests: remembers every box shown, never blocks, and
// answers confirmations with the answers queued by setNextAnswer (Cancel when none is queued).
class RecordingMessageBox : public MessageBox {
public:
    struct Shown {
        QString caption;
        QString text;
        bool confirmation = false;
        bool notice = false;
    };

    void show(QWidget *parent, const QString &caption, const QString &text) override;
    bool confirm(QWidget *parent, const QString &caption, const QString &text) override;
    void notify(QWidget *parent, const QString &caption, const QString &text) override;
    void withdraw(QWidget *parent) override;

    void setNextAnswer(bool yes);
    const QList<Shown> &shown() const { return m_shown; }
    // Text of the last box shown; empty when none was.
    QString lastText() const;
    void clear();
    // A notice of the parent is shown and not withdrawn yet.
    bool noticeOpen(const QWidget *parent) const { return m_openNotices.contains(parent); }

    // Installs a recording box as the instance and returns it; the box lives until replaced.
    static RecordingMessageBox *install();

private:
    QList<Shown> m_shown;
    QList<bool> m_answers;
    QList<const QWidget *> m_openNotices;
};
