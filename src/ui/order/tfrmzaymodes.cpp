// The window's three modes: a new order, a counter-order prefilled from the order it answers,
// and the withdrawal of an own order; and the switch between competitive and non-competitive.
#include "tfrmzay.h"

#include "core/numbertext.h"
#include "db/tdm.h"
#include "numericedit.h"
#include "swap/swaparithmetic.h"
#include "swaprates.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace {

// Reads an integer column of the current row of the given query by its name.
int column(DbQuery &order, const char *name) {
    return int(order.fieldByName(QString::fromLatin1(name)).asInteger());
}

} // namespace

// Loads order ID into qBS; a failed open closes the query, so the check below finds no record.
// Without a record, it tells the dealer, queues the close and returns false, and callers must stop
// there.
bool TFrmZay::openOrder() {
    try {
        qBS.close();
        qBS.paramByName(QStringLiteral("BU_ID")).setAsInteger(ID);
        qBS.open();
    } catch (const std::exception &) {
        qBS.close();
    }
    if (TDM::IsActiveAndHasRecord(qBS))
        return true;
    inform(QStringLiteral("Нет в таблице заявок по ID: %1. Форма закрывается").arg(ID));
    closeLater();
    return false;
}

// The lists are unlocked first, because only a counter-order locks them. For a withdrawal, every
// option comes from the stored order: a flag of 1 checks the first button of its pair, and any
// other value checks the second.
void TFrmZay::SetMode(TPostOperType po) {
    setListsReadOnly(false);
    if (po == poReCall) {
        if (!openOrder())
            return;
        selectKey(cbbInst, column(qBS, "BU_CVI"));
        (column(qBS, "BU_BUYSALE") == 1 ? rbSell : rbBuy)->setChecked(true);
        (column(qBS, "BU_TYPE") == 1 ? rbSys : rbNoSys)->setChecked(true);
        (column(qBS, "BU_MARK") == 1 ? rbCon : rbNoCon)->setChecked(true);
        (column(qBS, "BU_COSTTYPE") == 1 ? rbCost : rbFormula)->setChecked(true);
        {
            // The order as it stands at the exchange: what is left of it, at its own rates,
            // which the rules of a new order must not work out again.
            const QSignalBlocker amount(edtValue), points(edtSwap), base(edtKurs), final(edtKursDeal);
            edtValue->setValue(qBS.fieldByName(QStringLiteral("BU_OSTO")).asFloat());
            edtSwap->setValue(qBS.fieldByName(QStringLiteral("BU_SWAP")).asFloat());
            edtKurs->setValue(qBS.fieldByName(QStringLiteral("BU_BASEKURS")).asFloat());
            edtKursDeal->setValue(qBS.fieldByName(QStringLiteral("BU_COST")).asFloat());
        }
        // The number signals were blocked, so the information fields are worked out once here from
        // the values just set.
        recomputeInformation();
        if (column(qBS, "BU_CCL2") > 0)
            selectKey(cbbContrAgent, column(qBS, "BU_CCL2"));
        btnRecall->show();
        btnSave->hide();
        lblMode->setText(QStringLiteral("Снятие заявки"));
        rbSetBold();
        return;
    }
    lblMode->setText(QStringLiteral("Ввод новой заявки"));
    // A new order resets to sell-first, system, competitive, explicit price and partial fill.
    // rbBuy replaces sell-first only when the opener asked for a buy.
    for (QRadioButton *button : {rbSell, rbSys, rbCon, rbCost, rbNoTotal})
        button->setChecked(true);
    edtValue->setValue(0);
    edtSwap->setValue(0);
    if (BuySale == bsBuy)
        rbBuy->setChecked(true);
    btnSave->setEnabled(true);
    rbSetBold();
}

// When the order cannot be loaded, the window is already closing, and only the bold marking of
// options is refreshed.
void TFrmZay::SetModeReq() {
    if (!openOrder()) {
        rbSetBold();
        return;
    }
    lblMode->setText(QStringLiteral("Ввод новой ответной заявки"));
    selectKey(cbbInst, column(qBS, "BU_CVI"));
    positionInstrument();
    // The answer goes the other way.
    (column(qBS, "BU_BUYSALE") == 0 ? rbSell : rbBuy)->setChecked(true);
    if (column(qBS, "BU_TYPE") == 1) {
        rbSys->setChecked(true);
    } else {
        rbNoSys->setChecked(true);
        // A non-system order is answered to the counterparty taken from the order's BU_CCL.
        selectKey(cbbContrAgent, column(qBS, "BU_CCL"));
    }
    (column(qBS, "BU_MARK") == 1 ? rbCon : rbNoCon)->setChecked(true);
    (column(qBS, "BU_COSTTYPE") == 1 ? rbCost : rbFormula)->setChecked(true);

    edtKurs->setValue(qBS.fieldByName(QStringLiteral("BU_BASEKURS")).asFloat());
    edtKursDeal->setValue(qBS.fieldByName(QStringLiteral("BU_COST")).asFloat());
    edtValue->setValue(qBS.fieldByName(QStringLiteral("BU_OSTO")).asFloat());
    edtSwap->setValue(qBS.fieldByName(QStringLiteral("BU_SWAP")).asFloat());
    // The yield comes from the points and base rate just set and the order's SWAP_DAY value.
    cxedDoxodnost->setValue(
        SwapArithmetic::annualYield(edtSwap->value(), edtKurs->value(), column(qBS, "SWAP_DAY")));
    SetConc(rbCon->isChecked());
    // Locked last, after the instrument and counterparty are selected, so the dealer cannot switch
    // either one.
    setListsReadOnly(true);
    rbSetBold();
}

// With no instrument shown, competitive is forced and the points stay editable. Competitive lets
// the dealer type the points. Non-competitive fills in the open session's average points and locks
// the field. If there are no deals yet, the points are blanked, a message is shown and competitive
// is checked again.
void TFrmZay::SetConc(bool bConc) {
    if (cbbInst->currentText().isEmpty()) {
        rbCon->setChecked(true);
        edtSwap->setEnabled(true);
        return;
    }
    edtSwap->setEnabled(bConc);
    if (bConc) {
        rbCon->setChecked(true);
        return;
    }
    rbNoCon->setChecked(true);
    std::optional<double> average;
    try {
        average = SwapRates::sessionAverage(selectedInstrument());
    } catch (const SwapRates::ConversionError &error) {
        inform(error.message());
        return;
    }
    if (!average) {
        edtSwap->setValueText(QStringLiteral(" "));
        SetMessageLine(QStringLiteral("Не было еще сделок по выбранному инструменту."));
        rbCon->setChecked(true);
        return;
    }
    edtSwap->setValueText(FloatToStr(*average));
    edtSwap->setEnabled(false);
}
