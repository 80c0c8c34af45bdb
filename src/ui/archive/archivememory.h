#pragma once

#include "core/dealersection.h"

class TFrmBitim;

// What the archive keeps of its dealer between logins: the grid's columns (order, widths given
// by hand, those hidden) and whether it shows the current day or a range.
class ArchiveMemory {
public:
    static void restore(TFrmBitim &archive, const TDealerSection &section);
    static bool save(const TFrmBitim &archive, TDealerSection &section);
};
