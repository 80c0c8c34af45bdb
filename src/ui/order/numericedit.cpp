#include "numericedit.h"

#include "core/displayformat.h"
#include "core/numbertext.h"

NumericEdit::NumericEdit(const QString &displayFormat, QWidget *parent)
    : QLineEdit(parent)
    , m_displayFormat(displayFormat) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &QLineEdit::textEdited, this, &NumericEdit::typed);
}

void NumericEdit::setValue(double value) {
    const bool changed = m_value != value;
    m_value = value;
    setText(FormatFloat(m_displayFormat, value));
    if (changed)
        emit valueChanged();
}

void NumericEdit::setValueText(const QString &text) {
    setText(text);
    take(numberOf(text));
}

void NumericEdit::clearValue() {
    clear();
    take(std::nullopt);
}

QString NumericEdit::numberText() const {
    QString shown = text();
    if (m_value && shown == FormatFloat(m_displayFormat, *m_value))
        shown.remove(ThousandSeparator());
    return shown;
}

void NumericEdit::focusInEvent(QFocusEvent *event) {
    QLineEdit::focusInEvent(event);
    emit entered();
}

void NumericEdit::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    if (m_value && isEnabled())
        setText(FormatFloat(m_displayFormat, *m_value));
    emit left();
}

void NumericEdit::typed(const QString &text) {
    take(numberOf(text));
}

void NumericEdit::take(std::optional<double> value) {
    if (m_value == value)
        return;
    m_value = value;
    emit valueChanged();
}

std::optional<double> NumericEdit::numberOf(const QString &text) {
    if (!IsNumberText(text))
        return std::nullopt;
    return NumberTextToFloat(text);
}
