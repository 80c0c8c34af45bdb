#include "dbtestfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <functional>
#include <libpq-fe.h>
#include <thread>

namespace {

// The socket is watched from an event loop, which a GoogleTest program has only once made.
QCoreApplication &application() {
    static int argc = 1;
    static char name[] = "db_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    Q_UNUSED(app);
    return *QCoreApplication::instance();
}

class ChangeListenerTest : public DataModuleTest {
protected:
    void SetUp() override {
        application();
        DataModuleTest::SetUp();
        if (IsSkipped())
            return;
        QObject::connect(&dm->Changes, &ChangeListener::changed,
                         [this](const QString &payload) { heard << payload; });
    }

    // Runs the event loop until the condition holds or ten seconds have passed.
    bool waitFor(const std::function<bool()> &condition) {
        QElapsedTimer clock;
        clock.start();
        while (!condition() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    }
    // A change of an order book committed by another session with the statistics' rebuild, as
    // the order window's save ends; its notice's payload.
    QString changeABook() {
        const std::string instrument =
            exchange->scalar("SELECT min(bu_cvi) FROM d_buysale WHERE bu_sp IN (1, 3)");
        exchange->exec("UPDATE d_buysale SET bu_swap = bu_swap + 1 WHERE bu_id = (SELECT min(bu_id) FROM "
                       "d_buysale WHERE bu_cvi = " +
                       instrument + " AND bu_sp IN (1, 3))");
        exchange->exec("CALL derivatives.refilldzrg(0, '')");
        return QStringLiteral("R") + QString::fromStdString(instrument);
    }

    QStringList heard;
};

TEST_F(ChangeListenerTest, ANoticeReachesTheEventLoopWithoutAStatement) {
    dm->Changes.start();
    ASSERT_TRUE(dm->Changes.isListening());
    const QString expected = changeABook();
    EXPECT_TRUE(waitFor([&] { return heard.contains(expected); })) << heard.join(u',').toStdString();
}

// A notice that came in with a statement's result is no longer in the socket: it must be
// passed on from the result, or it would wait for the next notice to be seen.
TEST_F(ChangeListenerTest, ANoticeReadWithAStatementResultIsNotLost) {
    dm->Changes.start();
    const QString expected = changeABook();
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the notice waits in the socket
    EXPECT_EQ(dm->GetStrValue(QStringLiteral("SELECT 'read' FROM DUAL")), QStringLiteral("read"));
    EXPECT_TRUE(waitFor([&] { return heard.contains(expected); })) << heard.join(u',').toStdString();
    EXPECT_EQ(heard.count(expected), 1);
}

// Every new connection listens again: a reconnect, and a backend ended under the reader.
TEST_F(ChangeListenerTest, ListensAgainOnEveryNewConnection) {
    dm->Changes.start();
    ASSERT_TRUE(dm->Reconnect());
    ASSERT_TRUE(dm->Changes.isListening());
    QString expected = changeABook();
    EXPECT_TRUE(waitFor([&] { return heard.contains(expected); }));

    heard.clear();
    exchange->exec("SELECT pg_terminate_backend(" + std::to_string(PQbackendPID(dm->Conn.handle())) + ")");
    // The loss is heard at once, with an empty payload.
    EXPECT_TRUE(waitFor([&] { return heard.contains(QString()); }));
    EXPECT_TRUE(dm->OpenConn());
    heard.clear();
    expected = changeABook();
    EXPECT_TRUE(waitFor([&] { return heard.contains(expected); }));
}

TEST_F(ChangeListenerTest, ListeningStartsWithTheFirstConnection) {
    dm->Conn.disconnect();
    dm->Changes.start();
    EXPECT_FALSE(dm->Changes.isListening());
    ASSERT_TRUE(dm->OpenConn());
    EXPECT_TRUE(dm->Changes.isListening());
    const QString expected = changeABook();
    EXPECT_TRUE(waitFor([&] { return heard.contains(expected); }));
}

} // namespace
