#pragma once

#include <QString>
#include <stdexcept>

// A failure of the database session: the server's message (or the client library's, when the
// server was not reached) and, when the server sent one, its SQLSTATE code.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message, const QString &sqlState = QString());

    QString message() const { return m_message; }
    QString sqlState() const { return m_sqlState; }

private:
    QString m_message;
    QString m_sqlState;
};
