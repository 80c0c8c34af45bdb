/*
 * Builds the exception; what() carries the message as UTF-8.
 */
#include "dberror.h"

DbError::DbError(const QString &message, const QString &sqlState)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_sqlState(sqlState) {}
