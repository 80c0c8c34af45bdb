/*
 * Restores and saves a dealer's board settings through a TDealerSection: each grid's column layout
 * as text under its own key, the accounts panel's height, and the last chosen instrument. gridsOf
 * pairs each key with its grid, so restore and save walk the same six grids alike.
 */
#include "boardmemory.h"

#include "boardlayout.h"
#include "boardviews.h"
#include "tfrmtablo.h"
#include "ui/common/datasetgrid.h"
#include "ui/common/gridlayoutmemory.h"

#include <QFrame>
#include <utility>

namespace {

using Key = TDealerSection::Key;

QList<std::pair<Key, DatasetGrid *>> gridsOf(const TFrmTablo &board) {
    const BoardLayout &layout = *board.panels();
    return {
        {Key::GridInstruments, layout.cxGridInst},    {Key::GridDeals, layout.cxGridDeals},
        {Key::GridSellBook, layout.cxGridZSale},      {Key::GridBuyBook, layout.cxGridZBuy},
        {Key::GridNonSystemBook, layout.cxGridNoSys}, {Key::GridAccounts, layout.cxGridAcc},
    };
}

} // namespace

// An invalid section leaves the board exactly as it was built. An absent LastInstrument chooses
// nothing, while a present one is chosen whatever its value.
void BoardMemory::restore(TFrmTablo &board, const TDealerSection &section) {
    if (!section.isValid())
        return;
    for (const auto &[key, grid] : gridsOf(board))
        GridLayoutMemory::restore(*grid, section.text(key));
    // The panel has two heights, the toggle's; any other number is not one the board gave.
    const std::optional<int> height = section.number(Key::AccountsHeight);
    if (height == BoardLayout::AccountsExpanded || height == BoardLayout::AccountsCollapsed)
        board.panels()->setAccountsHeight(*height);
    if (const std::optional<int> instrument = section.number(Key::LastInstrument))
        board.views()->chooseInstrument(*instrument);
}

bool BoardMemory::save(const TFrmTablo &board, TDealerSection &section) {
    if (!section.isValid())
        return false;
    for (const auto &[key, grid] : gridsOf(board))
        section.setText(key, GridLayoutMemory::capture(*grid));
    section.setNumber(Key::AccountsHeight, board.panels()->pnAcc->height());
    // The instrument is written only when it is positive; otherwise the stored key is not set by
    // this call.
    if (board.views()->currentInstrument() > 0)
        section.setNumber(Key::LastInstrument, board.views()->currentInstrument());
    return section.save();
}
