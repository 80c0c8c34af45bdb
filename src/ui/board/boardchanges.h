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
    bool books = false;
    bool accounts = false;

    bool operator==(const BoardParts &) const = default;
};

// When the board refreshes and what it reads then. The exchange's notices start a refresh at
// once, a burst of them one refresh; the exchange's change counters, read in one statement,
// tell which views changed since the last read. Every view is read after the counters that
// cover it, and a counter moves in the transaction of the change it counts: a counter that did
// not move means that the view on screen still shows what the exchange holds.
class BoardChanges : public QObject {
    Q_OBJECT

public:
    explicit BoardChanges(const BoardSession &session, QObject *parent = nullptr);

    // A burst of notices within this many milliseconds makes one refresh: an order's save,
    // its matching and its statistics are three commits a few milliseconds apart.
    static constexpr int PushDelay = 20;
    // Refreshes started by notices keep this many milliseconds apart. In a busy market every
    // board would otherwise read on every order of its instrument, and the server's work grows
    // with boards × orders: at 150 ms apart, 100 boards and 20 orders a second took both of the
    // server's cores. A second apart, a board reads at most five times as often as the tick
    // alone would, each read cheaper than the tick's full one; any session may also send
    // notices, and a flood of them must not turn into a flood of reads.
    static constexpr int PushSpacing = 1000;
    // ... and at least three times as long as the last refresh took: when the server is
    // busy, reads take longer and every board reads less often, rather than all of them
    // piling more reads onto it.
    static constexpr int PushBackoff = 3;

    // Takes the data module's notices from now on; stop() leaves them.
    void start();
    void stop();

    // Reads the counters and tells which views moved since each was last read, for the
    // instrument on screen. The first read, one on a new connection and one after forget() tell
    // everything. Only the tick (tick true) re-reads the instrument list for orders. Throws
    // DbError.
    BoardParts changedSince(int instrument, bool tick = true);
    // A refresh failed half way: the next one reads everything.
    void forget();
    // The refresh that read the counters last is over.
    void refreshed();
    // How long the next refresh started by a notice waits at least after the last one began.
    int pushSpacing() const;
    // What the last read told; for the tests.
    BoardParts lastParts() const { return m_lastParts; }

signals:
    // A notice came: the board should refresh now.
    void refreshDue();

private:
    void noticed();
    void pushTimeout();
    // The views by the counters they were last read after.
    enum Part { Market, Instruments, Books, Deals, Statistics, Accounts, PartCount };
    bool moved(Part part, char kind, int key) const;
    bool anyMoved(Part part, char kind) const;
    static qint64 counterKey(char kind, int key) { return (qint64(kind) << 32) | quint32(key); }

    BoardSession m_session;
    DbQuery m_counters;
    QHash<qint64, qint64> m_seen[PartCount];
    QHash<qint64, qint64> m_now;
    bool m_known = false;
    quint64 m_connection = 0;
    BoardParts m_lastParts;
    QTimer *m_push;
    QElapsedTimer m_lastRead;
    qint64 m_lastCost = 0;
    bool m_active = false;
};
