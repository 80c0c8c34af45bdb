#pragma once

#include "core/globalvars.h"

#include <QList>
#include <QObject>

// Stands in for the dealer at the modal order window a command opens: notes the inputs the
// board gave it and closes it at once, so the command returns to the board.
class OrderWindowCloser : public QObject {
public:
    struct Inputs {
        int id;
        TPostOperType operType;
        TBuySale buySale;
        int inId;
    };

    OrderWindowCloser();

    QList<Inputs> opened;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
