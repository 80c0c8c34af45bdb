#pragma once

#include <functional>

class TDM;

// Where the board's views read from and whose board they are: the terminal's data module and
// its logged-in participant, or, in the load driver, one of many terminals in one process.
struct BoardSession {
    TDM *dm = nullptr;
    std::function<int()> participant;

    // The terminal's own: the data module and the participant of the dealer logged in now.
    static BoardSession terminal();
};
