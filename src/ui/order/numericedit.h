#pragma once

#include <QLineEdit>
#include <optional>

// A number field of the order window: shows its value in a display format, keeps what the
// dealer types as typed, and reports a change only when the value really changes, so that
// rules which set each other's fields come to rest.
class NumericEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit NumericEdit(const QString &displayFormat, QWidget *parent = nullptr);

    // 0 when the field is empty. A value set from code, or typed and left, is the one the field
    // shows: rounded to the decimals of its display.
    double value() const { return m_value.value_or(0.0); }
    bool hasValue() const { return m_value.has_value(); }
    void setValue(double value);
    // Shows the text as it is and takes its number (none when it is not one).
    void setValueText(const QString &text);
    void clearValue();
    // The text as the number routines should read it. A display the field wrote itself loses
    // its thousands grouping: where the workstation groups with ',' or '.', those routines would
    // take the group mark for a decimal separator and lose the number.
    QString numberText() const;

signals:
    void valueChanged();
    void entered();
    void left();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void typed(const QString &text);
    void take(std::optional<double> value);
    static std::optional<double> numberOf(const QString &text);
    static std::optional<double> valueShownBy(const QString &display);

    QString m_displayFormat;
    std::optional<double> m_value;
};
