#pragma once

#include "changelistener.h"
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
    // The exchange's notices of change on Conn, once a reader starts it.
    ChangeListener Changes{Conn};
    DbQuery qAcc;
    DbQuery SE_BANKNAME;
    DbQuery OraQuery1;
    DbQuery qProcProtInsert;
    DbQuery qDoDeal;
    DbQuery qRefillDzrg;
    DbQuery qReCall;
    DbQuery qAddBS;

    // These connect a session found lost (also one whose backend ended since its last
    // statement) and bind it to the logged-in dealer again; so do GetStrValue, GetVarValue,
    // GetOpenDs and OpenReading, and RefreshDS for a session already known lost.
    void OpenRefTables(); // throws DbError
    bool OpenConn();
    static bool IsActiveAndHasRecord(const DbQuery &q);
    bool ExecCommand(const QString &sql);
    QString GetStrValue(const QString &_sql);
    DbValue GetVarValue(const QString &_sql);
    DbQuery *GetOpenDs(const QString &selsql);
    // Opens a dataset that only reads, on a session brought back when it was found lost: before
    // the read, or by it (the read is then made once more on the new session). Throws DbError.
    void OpenReading(DbQuery &query);
    bool RefreshDS(DbQuery &QueryDS, const QString &KeyField, const QString &SqlText);
    bool RefreshDS(DbQuery &QueryDS, const QString &KeyField);
    void DispFormat(DbQuery &q, const QString &format, const QStringList &fields); // throws DbError
    int AccountID(int valcod);

    void DoDeal();
    void RefillDzrg();
    QString GetSwapNoConc();

    // The login has just bound the session to a dealer: takes the exchange's resume token, held
    // only here, so that a later session can be bound again without the password. False when
    // the exchange gave none (the binding holds, but cannot be restored after a loss).
    bool DealerLoggedIn();
    // Drops the session, connects again with the same connect string and, when a dealer is
    // logged in, binds the new session to the dealer with the resume token. True when connected
    // and (no dealer logged in, or bound again).
    bool Reconnect();
    // The session is known to be bound to the logged-in dealer: false from a detected loss of
    // the connection (or a plain reconnect) until Reconnect binds it again.
    bool IsBound() const;
    // The exchange refused the resume token (it dies with the trading day): only a new login
    // binds a session to the dealer again.
    bool NeedsLogin() const;
    // On a session that needs a new login, asks for it again (bindingRefused); true when the
    // session is bound afterwards.
    bool AskLoginAgain();
    // RES of a trading call that was not sent because the session is not bound.
    static constexpr int NotBoundRes = -1000;

    void qAccBeforeOpen(DbQuery &DataSet);
    void qProcProtInsertBeforeExecute(DbQuery &Sender);
    void ConnBeforeConnect(DbSession &Sender);

signals:
    // The exchange refused to bind a new session with the resume token: whoever can show the
    // login asks the dealer for it and calls DealerLoggedIn, all before this returns.
    void bindingRefused();

private:
    void prepareStatements();
    void runTradingCall(DbQuery &call);
    bool connectIfNeeded(); // throws DbError
    bool restoreBinding();
    bool tradingCallAllowed(DbQuery &call);

    bool m_dealerLoggedIn = false;
    bool m_tokenRefused = false;
    QString m_resumeToken;
    // The session (by connection number) that the dealer's binding is known to hold on; 0 = none.
    quint64 m_boundConnection = 0;
};

extern TDM *DM;
