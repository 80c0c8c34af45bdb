#pragma once

#include "core/numbertext.h"

// The process decimal separator for the life of the object; the one before comes back after.
class DecimalSeparatorScope {
public:
    explicit DecimalSeparatorScope(QChar separator)
        : m_saved(DecimalSeparator()) {
        SetDecimalSeparator(separator);
    }
    ~DecimalSeparatorScope() { SetDecimalSeparator(m_saved); }

    DecimalSeparatorScope(const DecimalSeparatorScope &) = delete;
    DecimalSeparatorScope &operator=(const DecimalSeparatorScope &) = delete;

private:
    QChar m_saved;
};
