#pragma once

#include "core/dealersection.h"

class QWidget;

// Where the main window stands: maximised on its screen, as it is built, or where the dealer
// last left it. A place no screen shows any more (a monitor taken away) is not one to restore.
class WindowPlacement {
public:
    static constexpr int MinWidth = 400;
    static constexpr int MinHeight = 300;

    static void show(QWidget &window, const TDealerSection &section);
    static void keep(const QWidget &window, TDealerSection &section);
    // True when a screen shows enough of the place to grab the window by its top bar.
    static bool isReachable(const QRect &place);
};
