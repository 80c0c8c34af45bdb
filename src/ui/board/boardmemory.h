#pragma once

#include "core/dealersection.h"

class TFrmTablo;

// What the board keeps of its dealer between logins: the columns of its six grids, whether the
// accounts panel is open, and the instrument last chosen. A dealer without a section, or with a
// line that no longer fits the board, gets the board as it is built.
class BoardMemory {
public:
    // Before the board's first read, so that the first read already stands on the instrument.
    static void restore(TFrmTablo &board, const TDealerSection &section);
    static bool save(const TFrmTablo &board, TDealerSection &section);
};
