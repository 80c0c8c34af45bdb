/*
 * A QLineEdit with a digit input mask and a trailing button that opens a calendar. dateText
 * reports the typed text only once a digit is present, and date parses the text strictly as
 * dd.MM.yyyy. The popup calendar is created on first use, opens on the typed day or on today, and
 * writes a clicked day back to the field before hiding.
 */
#include "datebox.h"

#include <QAction>
#include <QCalendarWidget>
#include <QStyle>

namespace {

const QString DateFormat = QStringLiteral("dd.MM.yyyy");

} // namespace

DateBox::DateBox(QWidget *parent)
    : QLineEdit(parent) {
    // Each 9 allows a digit without requiring one, so the dots stay in text() even when nothing
    // has been typed.
    setInputMask(QStringLiteral("99.99.9999;_"));
    QAction *calendar = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    connect(calendar, &QAction::triggered, this, &DateBox::showCalendar);
}

QString DateBox::dateText() const {
    const QString typed = text();
    // Because of the mask's dots, the field counts as empty only while it holds no digit at all.
    for (const QChar c : typed) {
        if (c.isDigit())
            return typed;
    }
    return {};
}

// A strict parse, so "01.12.____" and "31.02.2026" both give an invalid date.
QDate DateBox::date() const {
    return QDate::fromString(text(), DateFormat);
}

void DateBox::setDate(const QDate &date) {
    setText(date.toString(DateFormat));
}

void DateBox::showCalendar() {
    // The popup is created once and reused on later clicks.
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(this);
        // As a popup, the calendar closes itself when the user clicks outside it.
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setFirstDayOfWeek(Qt::Monday);
        connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate &date) {
            setDate(date);
            m_calendar->hide();
        });
    }
    const QDate typed = QDate::fromString(text(), DateFormat);
    m_calendar->setSelectedDate(typed.isValid() ? typed : QDate::currentDate());
    // The popup opens directly below the field.
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    m_calendar->show();
}
