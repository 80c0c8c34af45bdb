#pragma once

#include "core/dbvalue.h"
#include "dbquery.h"
#include "dbsession.h"

#include <QObject>
#include <QString>
#include <QStringList>

// The data module: the terminal's one database session, the statements shared by the windows
// and the helpers through which they read values, run statements and refresh datasets. The
// helpers report database errors only through their results; the windows decide what to show.
class TDM : public QObject {
    Q_OBJECT

public:
    explicit TDM(QObject *parent = nullptr);
    ~TDM() override;

    DbSession Conn;
    DbQuery qAcc;
    DbQuery SE_BANKNAME;
    DbQuery OraQuery1;
    DbQuery qProcProtInsert;
    DbQuery qDoDeal;
    DbQuery qRefillDzrg;
    DbQuery qReCall;
    DbQuery qAddBS;

    void OpenRefTables(); // throws DbError
    bool OpenConn();
    static bool IsActiveAndHasRecord(const DbQuery &q);
    bool ExecCommand(const QString &sql);
    QString GetStrValue(const QString &_sql);
    DbValue GetVarValue(const QString &_sql);
    DbQuery *GetOpenDs(const QString &selsql);
    bool RefreshDS(DbQuery &QueryDS, const QString &KeyField, const QString &SqlText);
    bool RefreshDS(DbQuery &QueryDS, const QString &KeyField);
    void DispFormat(DbQuery &q, const QString &format, const QStringList &fields); // throws DbError
    int AccountID(int valcod);

    void DoDeal();
    void RefillDzrg();
    QString GetSwapNoConc();

    void qAccBeforeOpen(DbQuery &DataSet);
    void qProcProtInsertBeforeExecute(DbQuery &Sender);
    void ConnBeforeConnect(DbSession &Sender);

private:
    void prepareStatements();
    void runTradingCall(DbQuery &call);
};

extern TDM *DM;
