/*
 * Shared enums and the record of the logged-in user, which the whole terminal reads through the
 * one global AppUser. Each enum is stored in a quint8 with explicit values, so its numbers stay
 * fixed wherever they are kept.
 */
#pragma once

#include <QString>
#include <QtGlobal>

enum TBuySale : quint8 { bsBuy = 0, bsSale = 1 };

enum TPostOperType : quint8 { poInsert = 0, poUpdate = 1, poDelete = 2, poShow = 3, poReCall = 4 };

enum TRoleMode : quint8 { rmViewer = 0, rmEditor = 1, rmAdmin = 2 };

// What the terminal knows about the logged-in user. Only the login writes it.
struct TAppUser {
    qint32 us_cod = 0;
    qint32 us_ccl = 0;
    qint32 us_cb = 0;
    qint32 us_del = 0;
    qint32 ul_cod = 0;
    qint32 ut_cod = 0;
    QString us_logon;
    QString us_password;
    QString us_name;
    QString ul_sname;
    QString ln_sname;
    QString arm;
    QString tb_sost;
    quint8 userType = 0;
    TRoleMode Role = rmViewer;
};

extern TAppUser AppUser;
