/*
 * Builds and tears down each data-module test. When no exchange cluster is configured, the test is
 * skipped. Otherwise it gets a fresh TestExchange and TDM, the TDM is published through the global
 * DM, AppUser is reset and the terminal connects. The helpers add dealers through the exchange's
 * own session and log in through the startup login SQL, filling AppUser before the data module is
 * told of the login.
 */
#include "dbtestfixture.h"

#include "startup/startup_statements.h"

void DataModuleTest::SetUp() {
    // GTEST_SKIP only returns from this SetUp, so derived fixtures must check IsSkipped before
    // using dm or exchange.
    if (!TestExchange::available())
        GTEST_SKIP() << "no exchange cluster configured";
    exchange = std::make_unique<TestExchange>();
    dm = std::make_unique<TDM>();
    // DM is a non-owning copy of dm; TearDown clears it before dm is destroyed, so no global
    // pointer outlives the module.
    DM = dm.get();
    AppUser = TAppUser();
    dm->Conn.setConnectString(connectString(*exchange));
    dm->Conn.connect();
}

void DataModuleTest::TearDown() {
    DM = nullptr;
    // AppUser is reset on both ends, so a login from one test never leaks into the next.
    AppUser = TAppUser();
    dm.reset();
    exchange.reset();
}

QString DataModuleTest::connectString(const TestExchange &exchange) {
    // The result has the form user/password@host:port:database, and tests that break the port rely
    // on the ":port:" part of this layout.
    return QStringLiteral("%1/%2@%3:%4:%5")
        .arg(QString::fromStdString(TestExchange::terminalUser()),
             QString::fromStdString(TestExchange::terminalPassword()),
             QString::fromStdString(exchange.host()), QString::fromStdString(exchange.port()),
             QString::fromStdString(exchange.dbName()));
}

void DataModuleTest::addDealer(int userCode, int participant, const std::string &logon,
                               const std::string &password) {
    // The password is hashed on the server with crypt and a Blowfish salt, so the login procedure
    // can check it like any other dealer's.
    exchange->exec("INSERT INTO d_users (us_cod, us_ccl, us_logon, us_pwhash, us_name) VALUES (" +
                   std::to_string(userCode) + ", " + std::to_string(participant) + ", '" + logon +
                   "', exchange_core.crypt('" + password + "', exchange_core.gen_salt('bf', 4)), 'Дилер " +
                   logon + "')");
}

void DataModuleTest::logInAsNewDealer(int userCode, int participant, const std::string &logon,
                                      const std::string &password) {
    addDealer(userCode, participant, logon, password);
    logIn(QString::fromStdString(logon), QString::fromStdString(password));
}

void DataModuleTest::logIn(const QString &logon, const QString &password) {
    DbQuery login;
    login.setSession(&dm->Conn);
    login.setSql(StartupSql::PL_AvtorSql);
    login.paramByName(QStringLiteral("P_USERNAME")).setAsString(logon);
    login.paramByName(QStringLiteral("P_PASSWORD")).setAsString(password);
    login.execute();
    // A nonzero P_ERRCODE fails with the server's own P_ERRMESS, and AppUser is then left
    // unfilled.
    ASSERT_EQ(login.paramByName(QStringLiteral("P_ERRCODE")).asInteger(), 0)
        << login.paramByName(QStringLiteral("P_ERRMESS")).asString().toStdString();
    AppUser.us_cod = qint32(login.paramByName(QStringLiteral("P_USERCODE")).asInteger());
    AppUser.us_ccl = qint32(login.paramByName(QStringLiteral("P_BANKCODE")).asInteger());
    AppUser.ln_sname = login.paramByName(QStringLiteral("P_NAME")).asString();
    // DealerLoggedIn runs only after AppUser holds the new codes and name.
    dm->DealerLoggedIn();
}

int DataModuleTest::participantWithAccounts() {
    return std::stoi(exchange->scalar("SELECT ac_ucl FROM d_accmn WHERE ac_type = 7 AND ac_ucl > 1 "
                                      "GROUP BY ac_ucl HAVING count(*) >= 2 ORDER BY ac_ucl LIMIT 1"));
}
