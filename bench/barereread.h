#pragma once

#include "testexchange.h"

#include <QByteArray>
#include <QString>
#include <libpq-fe.h>
#include <vector>

// One of the board's seven views, or the look for the participant's new deals, as a re-read
// sends it.
struct BoardView {
    const char *name;
    QString sql;
    QString key;
};

// The board's views in the order a re-read opens them, and the look for new deals.
const std::vector<BoardView> &boardViews();

// The board's statements for one instrument, translated once and run with bare libpq on a
// session of their own, each result discarded: the floor a re-read through the data module,
// the models and the grids is measured against.
class BareReread {
public:
    // Logs the session in as the dealer so that the statements see what the board sees.
    BareReread(const TestExchange &exchange, const QByteArray &logon, const QByteArray &password,
               int instrument, int participant);
    ~BareReread();
    BareReread(const BareReread &) = delete;
    BareReread &operator=(const BareReread &) = delete;

    // The time of each statement in ms, in the order of boardViews(). Throws std::runtime_error.
    std::vector<double> run();

private:
    struct Statement {
        QByteArray sql;
        std::vector<QByteArray> params;
    };

    PGconn *m_conn = nullptr;
    std::vector<Statement> m_statements;
};
