#pragma once

#include <QDate>
#include <QLineEdit>

class QCalendarWidget;

// A date field that shows and takes "dd.mm.yyyy" and may stay empty; its button opens a
// calendar. Its text is what the dealer typed: the server reads it.
class DateBox : public QLineEdit {
    Q_OBJECT

public:
    explicit DateBox(QWidget *parent = nullptr);

    // The typed text; empty while no digit has been typed.
    QString dateText() const;
    // The day the text names; invalid while it is incomplete or names no day (31.02.2026).
    QDate date() const;
    void setDate(const QDate &date);

private:
    void showCalendar();

    QCalendarWidget *m_calendar = nullptr;
};
