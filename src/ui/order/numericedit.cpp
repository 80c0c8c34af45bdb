#include "numericedit.h"

#include "core/displayformat.h"
#include "core/numbertext.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

NumericEdit::NumericEdit(const QString &displayFormat, QWidget *parent)
    : QLineEdit(parent)
    , m_displayFormat(displayFormat) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A letter is refused as it is typed or pasted: the number routines would drop it without
    // a word and read "1e30" as 130.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[-+0-9.,\\x{00A0}\\x{202F} ") +
                           QRegularExpression::escape(ThousandSeparator()) + QStringLiteral("]*")),
        this));
    connect(this, &QLineEdit::textEdited, this, &NumericEdit::typed);
}

void NumericEdit::setValue(double value) {
    const QString shown = FormatFloat(m_displayFormat, value);
    setText(shown);
    take(valueShownBy(shown).value_or(value));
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
        setValue(*m_value);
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

// What the dealer reads is what the window computes with and sends: a value holds no digit
// beyond those its display shows.
std::optional<double> NumericEdit::valueShownBy(const QString &display) {
    return numberOf(QString(display).remove(ThousandSeparator()));
}

std::optional<double> NumericEdit::numberOf(const QString &text) {
    if (!IsNumberText(text))
        return std::nullopt;
    return NumberTextToFloat(text);
}
