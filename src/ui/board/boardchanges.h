#pragma once

#include "boardsession.h"
#include "db/dbquery.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>

class QTimer;

// The views a refresh reads again.
struct BoardParts {
    bool everything = false;
    bool instruments = false;
    bool statistics = false;
    bool deals = false;
    bool zSale = false;
    bool zBuy = false;
    bool noSys = false;
    bool accounts = false;
    // Every instrument's count of open orders, for the list, when one of them changed.
    QHash<int, qint64> openOrders;
    // How many deals the instrument had at the look, when its deals moved; -1 unknown.
    qint64 dealCount = -1;
    // A deal of the bank, on any instrument, made since the last look: news for the dealer.
    bool ownDeals = false;
    // The horizon of the look before the books named were last read: the orders changed since
    // bring them up to date. -1: the books named are read anew.
    qint64 booksSince = -1;

    bool books() const { return zSale || zBuy || noSys; }
    bool operator==(const BoardParts &) const = default;
};

// When the board refreshes and what it reads then. The exchange's notices start a refresh,
// a burst of them one refresh; the exchange's change counters tell which views changed since
// the last read. Every view is read after the counters that cover it, and a counter moves in
// the transaction of the change it counts: a counter that did not move means that the view on
// screen still shows what the exchange holds.
class BoardChanges : public QObject {
    Q_OBJECT

public:
    explicit BoardChanges(const BoardSession &session, QObject *parent = nullptr);

    // A burst of notices within this many milliseconds makes one refresh: an order's save,
    // its matching and its statistics are three commits a few milliseconds apart.
    static constexpr int PushDelay = 20;
    // Every board of an instrument hears a notice at the same moment: each waits a random part
    // of this many milliseconds more, so that their reads reach the server spread out rather
    // than all at once, with the orders queued behind them.
    static constexpr int PushJitter = 300;
    // Refreshes on notices that name the instrument on screen (or the whole market) keep this
    // many milliseconds apart. The first change after a quiet spell shows at once; in a busy
    // book a board reads every second. The exchange tells a few times a second at most, and
    // reading on every notice of a busy book would cost the server more than the tick's full
    // reads did, for little sooner on screen.
    static constexpr int NearSpacing = 1000;
    // A notice of other instruments concerns the board only through its bank's accounts (a
    // deal of the bank elsewhere), and their counters are read at most every three seconds.
    static constexpr int FarSpacing = 3000;
    // ... and at least fifty times as long as the last refresh took (up to the tick's
    // interval, which reads anyway): a refresh of 20 ms leaves the spacing as it is, one slowed
    // to 100 ms by a busy server spaces the board's reads as the tick does. Reads on every
    // notice made a busy server's reads pile up until the orders waited behind them. What the
    // round trips take anyway, the fastest one's time each, is the distance to the server, not
    // its load, and is not counted: a workstation far from the exchange is not held back.
    static constexpr int PushBackoff = 50;
    static constexpr int PushSpacingLimit = 5000;

    // Takes the data module's notices from now on; stop() leaves them.
    void start();
    void stop();
    // The instrument on screen now, whose notices are the near ones; a read of the counters
    // for an instrument sets it too.
    void watch(int instrument) { m_instrument = instrument; }
    // Shorter spacings, for a test that cannot wait for the real ones.
    void setSpacing(int nearMs, int farMs, int backoff, int jitterMs);

    // Reads the counters and tells which views moved since each was last read, for the
    // instrument on screen, and the instrument list's counts when one of them changed. The tick
    // and a notice's refresh read alike. The first read, one on a new connection and one after
    // forget() tell everything. Throws DbError.
    BoardParts changedSince(int instrument);
    // A refresh failed half way: the next one reads everything.
    void forget();
    // The refresh that read the counters last is over.
    void refreshed();
    // How long after the last refresh began one for this notice may start, in milliseconds.
    int spacingFor(const QString &payload) const;
    // How long after a notice its refresh starts at the soonest, jitter included, in milliseconds.
    int noticeDelay() const;
    // What the last read told; for the tests.
    BoardParts lastParts() const { return m_lastParts; }

signals:
    // A notice came: the board should refresh now.
    void refreshDue();

private:
    void noticed(const QString &payload);
    void pushTimeout();
    bool concernsScreen(const QString &payload) const;
    void readCounters(int instrument, bool all);
    // The views by the counters they were last read after.
    enum Part { Market, Instruments, ZSale, ZBuy, NoSys, Deals, Statistics, Accounts, PartCount };
    bool moved(Part part, char kind, int key) const;
    bool anyOpenOrdersMoved() const;
    QHash<int, qint64> openOrders() const;
    static qint64 counterKey(char kind, int key) { return (qint64(kind) << 32) | quint32(key); }

    BoardSession m_session;
    DbQuery m_all;
    DbQuery m_screen;
    QHash<qint64, qint64> m_seen[PartCount];
    QHash<qint64, qint64> m_now;
    bool m_known = false;
    // The highest count of the bank's deals seen, -1 before the first look: only a count above
    // it is news. A session the exchange no longer binds to the bank reads no count at all, and
    // its deals are no news when it reads them again.
    qint64 m_ownDeals = -1;
    quint64 m_connection = 0;
    int m_instrument = 0;
    BoardParts m_lastParts;
    QTimer *m_push;
    QElapsedTimer m_lastRead;
    quint64 m_tripsBefore = 0; // the connection's round trips when the last refresh began
    qint64 m_lastCost = 0;
    // The horizon of the counters' last look, and of the look before each book's last read.
    qint64 m_horizon = -1;
    qint64 m_bookSince[3] = {-1, -1, -1};
    int m_nearSpacing = NearSpacing;
    int m_farSpacing = FarSpacing;
    int m_backoff = PushBackoff;
    int m_jitter = PushJitter;
    bool m_active = false;
};
