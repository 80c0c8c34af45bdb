#pragma once

#include <QString>

// Statements of the login dialog, sent exactly as written here.
namespace StartupSql {

// Login: user code, participant, name, system state and token flag, or an error.
inline const QString PL_AvtorSql =
    QStringLiteral("begin\n"
                   "  PKG_AVTOR.LOGIN(:P_USERNAME, :P_PASSWORD, :P_USERCODE, :P_BANKCODE, :P_NAME, :P_SOST, "
                   ":P_TOKEN_VER, :P_ERRCODE, :P_ERRMESS);\n"
                   "end;");

// Whether this version of the terminal may work.
inline const QString PL_VersionSql =
    QStringLiteral("begin\n"
                   "  PKG_AVTOR.APP_VER(:P_APP_VER, :P_ERRCODE, :P_ERRMESS);\n"
                   "end;");

// The token serial registered for the user.
inline const QString PL_TOKEN_SNSql =
    QStringLiteral("begin\n"
                   "  PKG_AVTOR.TOKEN_SN(:P_USERCODE, :P_TOKEN_SERIAL_NUMBER);\n"
                   "end;");

} // namespace StartupSql
