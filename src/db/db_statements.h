#pragma once

#include <QString>

// Statements of the data module, sent exactly as written here.
namespace DbSql {

inline const QString qAccSql = QStringLiteral("select * from  DV_ACCMN WHERE  AC_TYPE=7 AND ac_ucl=:ucl");

inline const QString SE_BANKNAMESql = QStringLiteral("SELECT * FROM SP_UCLNT WHERE UL_COD=:P_CCL");

inline const QString qProcProtInsertSql =
    QStringLiteral("begin\n"
                   "  DPR_INSERTPROT\n"
                   "(:PBUID, :PTYPE, :PCCL, :PUSER, :PTIME, :RES, :RESSTR, :Login);\n"
                   "end;");

inline const QString qDoDealSql = QStringLiteral("begin\n"
                                                 "  DPK_DEALS.DODEAL(:RES, :RESSTR);\n"
                                                 "end;");

inline const QString qRefillDzrgSql = QStringLiteral("begin\n"
                                                     "  DERIVATIVES.REFILLDZRG(:RES, :RESSTR);\n"
                                                     "end;");

inline const QString qReCallSql = QStringLiteral("begin\n"
                                                 "  DERIVATIVES.PR_RECALL(:BUID, :RES, :RESSTR);\n"
                                                 "end;");

inline const QString qAddBSSql = QStringLiteral(
    "begin\n"
    "  DERIVATIVES.ADDBS(:BU_CCL, :BU_CUS, :BU_CCL2, :BU_CVI, :BU_BUYSALE, :BU_TYPE, :BU_MARK, "
    ":BU_COSTTYPE, :BU_SWAP, :BU_PART, :BU_KOL, :BU_BASEK, :RES, :RESSTR);\n"
    "end;");

// A resume token for the dealer the session has just logged in: presented by a later session,
// it binds that session to the same dealer without the password.
inline const QString NewResumeSql = QStringLiteral("begin PKG_AVTOR.NEW_RESUME(:P_TOKEN); end;");

// Binds this session to the dealer of the token and hands out the token that replaces it.
inline const QString ResumeSql =
    QStringLiteral("begin PKG_AVTOR.RESUME(:P_TOKEN, :P_NEWTOKEN, :RES, :RESSTR); end;");

// The swap of non-competitive orders; the date is part of the statement.
inline const QString SwapNoConcSql =
    QStringLiteral("SELECT AVG2(TO_DATE('19.09.2017', 'dd.mm.yyyy'),1, 4) SWAP FROM DUAL");

// The exchange's notice that something a board shows has changed (server/55_changes.sql).
inline const QString ListenChangesSql = QStringLiteral("LISTEN exchange_changes");

} // namespace DbSql
