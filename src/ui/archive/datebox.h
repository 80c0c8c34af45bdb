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
    void setDate(const QDate &date);

private:
    void showCalendar();

    QCalendarWidget *m_calendar = nullptr;
};
