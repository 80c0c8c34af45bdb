#pragma once

#include "db/db_statements.h"

#include <QString>

// What the main window sends: the participant's name through the data module's SE_BANKNAME,
// a protocol record when the user leaves, and the removal of the user's working row, built by
// GetDeleteSQL from the table and column below.
namespace MainSql {

inline const QString &SE_BANKNAMESql = DbSql::SE_BANKNAMESql;

inline const QString WorkTable = QStringLiteral("D_WORK");
inline const QString WorkUserColumn = QStringLiteral("WR_USERID");

// Kind of the protocol record written when the user leaves the terminal.
constexpr int LogoutProtocolType = 8;

} // namespace MainSql
