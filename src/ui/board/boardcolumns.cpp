/*
 * Builds, for each grid of the board, the list of its columns in screen order. Each entry gives a
 * caption, a dataset field name, a design width, an alignment and an optional format from
 * GridColumnStyle. The list is built anew on every call, so a caller that edits one grid's columns
 * leaves the next call's list as written here.
 */
#include "boardcolumns.h"

namespace BoardColumns {

using namespace GridColumnStyle;

QList<GridColumn> instruments() {
    return {
        {QStringLiteral("Название"), QStringLiteral("IN_NAME"), 153, Left, {}},
        {QStringLiteral("Количество заявок"), QStringLiteral("CNT"), 95, Centre, Whole},
    };
}

QList<GridColumn> deals() {
    return {
        {QStringLiteral("Инструмент"), QStringLiteral("IN_NAME"), 190, Left, {}},
        {QStringLiteral("Сумма сделки"), QStringLiteral("DE_KOL"), 132, Centre, Amount},
        {QStringLiteral("Время"), QStringLiteral("DTIME"), 120, Centre, Whole},
        {QStringLiteral("Базовый курс"), QStringLiteral("DE_COSTBEG"), 111, Number, {}},
        {QStringLiteral("Цена сделки СВОП"), QStringLiteral("DE_SWAP"), 176, Number, {}},
    };
}

// Both rate columns take Number alignment with the Amount format. The non-system book leaves these
// same fields unformatted.
QList<GridColumn> systemBook() {
    return {
        {QStringLiteral("Сумма заявки"), QStringLiteral("BU_OSTO"), 150, Left, {}},
        {QStringLiteral("Базовый курс"), QStringLiteral("BU_BASEKURS"), 100, Number, Amount},
        {QStringLiteral("Итоговый курс"), QStringLiteral("BU_COST"), 100, Number, Amount},
        {QStringLiteral("Цена сделки СВОП"), QStringLiteral("BU_SWAP"), 150, Number, {}},
        {QStringLiteral("Время подачи"), QStringLiteral("BTIME"), 140, Centre, Whole},
        {QStringLiteral("Конкурентная"), QStringLiteral("ISCONC"), 80, Left, {}},
    };
}

// Differs from systemBook in its widths, in its unformatted rates and in its extra BUYSALE column.
// Three of its columns have a design width of 0.
QList<GridColumn> nonSystemBook() {
    return {
        {QStringLiteral("Сумма заявки"), QStringLiteral("BU_OSTO"), 190, Left, {}},
        {QStringLiteral("Базовый курс"), QStringLiteral("BU_BASEKURS"), 0, Number, {}},
        {QStringLiteral("Итоговый курс"), QStringLiteral("BU_COST"), 0, Number, {}},
        {QStringLiteral("Цена сделки СВОП"), QStringLiteral("BU_SWAP"), 176, Number, {}},
        {QStringLiteral("Направление заявки"), QStringLiteral("BUYSALE"), 0, Left, {}},
        {QStringLiteral("Время подачи"), QStringLiteral("BTIME"), 120, Centre, Whole},
        {QStringLiteral("Конкурентная"), QStringLiteral("ISCONC"), 111, Left, {}},
    };
}

// The current balance takes the Amount format, while the actual balance has Number alignment and
// no format.
QList<GridColumn> accounts() {
    return {
        {QStringLiteral("Счета"), QStringLiteral("AC_NUMB"), 190, Left, {}},
        {QStringLiteral("Описание"), QStringLiteral("AC_DESC"), 176, Left, {}},
        {QStringLiteral("Валюта"), QStringLiteral("ValName"), 120, Centre, {}},
        {QStringLiteral("Текущий остаток"), QStringLiteral("AC_TEK"), 132, Centre, Amount},
        {QStringLiteral("Фактический остаток"), QStringLiteral("AC_FCT"), 111, Number, {}},
    };
}

} // namespace BoardColumns
