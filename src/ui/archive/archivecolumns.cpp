/*
 * Describes the archive grid as fixed data: eighteen columns, each with caption, field, design
 * width, alignment and number format, and three bands, each given as first column, column count
 * and design width. The band ranges 0–6, 7–11 and 12–17 must stay in step with the order of the
 * column list, since bandOf, the delegate and the grid's band checks read columns only by index.
 */
#include "archivecolumns.h"

namespace ArchiveColumns {

using namespace GridColumnStyle;

QList<GridColumn> columns() {
    // DE_SBANK and DE_BBANK have their field as caption, which the grid turns into left-aligned
    // captions. A width of 0 falls back to the grid's default design width when stretching. DE_KOL
    // appears in both parts.
    return {
        // Общие параметры
        {QStringLiteral("Код"), QStringLiteral("DE_ID"), 100, Centre, Whole},
        {QStringLiteral("Торговый день"), QStringLiteral("DE_DAT"), 100, Left, {}},
        {QStringLiteral("Время заключения"), QStringLiteral("TIME_NORM"), 100, Left, {}},
        {QStringLiteral("Наименование инструмента"), QStringLiteral("CVI_NAME"), 100, Left, {}},
        {QStringLiteral("SWAP пункт"), QStringLiteral("DE_SWAP"), 100, Number, Rate},
        {QStringLiteral("DE_SBANK"), QStringLiteral("DE_SBANK"), 0, Number, {}},
        {QStringLiteral("DE_BBANK"), QStringLiteral("DE_BBANK"), 0, Number, {}},
        // Первая часть
        {QStringLiteral("Дата"), QStringLiteral("DE_DAT1"), 167, Left, {}},
        {QStringLiteral("Направление"), QStringLiteral("BUYSALE1"), 166, Centre, {}},
        {QStringLiteral("Курс"), QStringLiteral("DE_COSTBEG"), 166, Number, Rate},
        {QStringLiteral("Объём в иностранной валюте"), QStringLiteral("DE_KOL"), 130, Number, Amount},
        {QStringLiteral("Объём в сопряженной валюты"), QStringLiteral("DE_SUM"), 122, Number, Amount},
        // Вторая часть
        {QStringLiteral("Дата"), QStringLiteral("DE_DAT2"), 100, Left, {}},
        {QStringLiteral("Направление"), QStringLiteral("BUYSALE2"), 100, Centre, {}},
        {QStringLiteral("Курс"), QStringLiteral("DE_COSTEND"), 100, Number, Rate},
        {QStringLiteral("Объём иностранной валюты"), QStringLiteral("DE_KOL"), 100, Number, Amount},
        {QStringLiteral("Объём в сопряженной  валюте"), QStringLiteral("DE_KOL2"), 100, Number, Amount},
        {QStringLiteral("Доход или расход сопряженной  валюте"), QStringLiteral("DOXOD"), 0, Number, Amount},
    };
}

QList<Band> bands() {
    return {
        {QStringLiteral("Общие параметры"), 0, 7, 748},
        {QStringLiteral("Первая часть"), 7, 5, 553},
        {QStringLiteral("Вторая часть"), 12, 6, 626},
    };
}

// Each call rebuilds the band list. Column 7 gives band 1, since 7 ≤ 7 < 12; column 18 or a
// negative one gives -1.
int bandOf(int column) {
    const QList<Band> all = bands();
    for (qsizetype b = 0; b < all.size(); ++b) {
        const Band &band = all.at(b);
        if (column >= band.firstColumn && column < band.firstColumn + band.columnCount)
            return int(b);
    }
    return -1;
}

} // namespace ArchiveColumns
