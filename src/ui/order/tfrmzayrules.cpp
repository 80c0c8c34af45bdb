// The rules that tie the window's options and value fields together while the dealer works.
// A field set from code runs its own rule only when its value changes, so the chains come
// to rest.
#include "tfrmzay.h"

#include "core/globalvars.h"
#include "core/numbertext.h"
#include "db/tdm.h"
#include "numericedit.h"
#include "swap/swaparithmetic.h"
#include "swaprates.h"
#include "ui/calc/tfrmcalc.h"
#include "ui/common/errorbox.h"

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QToolButton>

// Keeps the order window's options, value fields and derived figures in step while the dealer
// clicks and types. rbClick handles every option click: the system/addressed pair turns the
// counterparty choice on or off, the pricing pair decides which fields can be typed in, and the
// con/no-con pair locks the other options and loads a swap from the database. Every click then
// refreshes the required sums, the bold marks and the titles. Choosing an instrument loads its
// base rate and stores its final rate in calcKurs, which the formula option and the value rules
// read later. Leaving a value field before an instrument is chosen only asks for one.
void TFrmZay::rbClick(QRadioButton *clicked) {
    if (clicked == rbSys || clicked == rbNoSys) {
        // Only an addressed order needs a counterparty and a total/partial choice; a system order
        // disables them and forces rbNoTotal, so a total choice made earlier does not stay behind.
        const bool addressed = rbNoSys->isChecked();
        for (QWidget *control : std::initializer_list<QWidget *>{cbbContrAgent, rbTotal, rbNoTotal})
            control->setEnabled(addressed);
        if (!addressed)
            rbNoTotal->setChecked(true);
    }
    // Formula pricing derives the swap, so the swap field is read-only and the base rate stays
    // open; e.g. calcKurs 11150.25 with a base of 11000 gives a swap of 150.25.
    if (rbFormula->isChecked()) {
        edtSwap->setEnabled(false);
        edtKurs->setEnabled(true);
        edtKursDeal->setValue(calcKurs);
        edtSwap->setValue(edtKursDeal->value() - edtKurs->value());
    }
    // Cost pricing opens the amount, swap and base rate for typing.
    if (rbCost->isChecked()) {
        for (NumericEdit *field : {edtValue, edtSwap, edtKurs})
            field->setEnabled(true);
    }
    // rbBuy/rbSell and rbCon/rbNoCon are left out, so the dealer can still change direction or
    // switch back to con.
    const QList<QRadioButton *> pairs = {rbSys, rbNoSys, rbCost, rbFormula, rbTotal, rbNoTotal};
    if (clicked == rbNoCon) {
        for (QRadioButton *button : pairs)
            button->setEnabled(false);
        // A failed read is reported, but the swap field is still locked afterwards, keeping
        // whatever it showed.
        try {
            edtSwap->setValueText(DM->GetSwapNoConc());
        } catch (const std::exception &error) {
            inform(ErrorText(error));
        }
        edtSwap->setEnabled(false);
    }
    if (clicked == rbCon) {
        for (QRadioButton *button : pairs)
            button->setEnabled(true);
    }
    // Runs after every click, whatever was clicked, so the sums, bold marks and titles follow the
    // new state.
    CalcReqSum();
    rbSetBold();
    // The title and the income/expense label follow the direction: a sell order shows the expense
    // wording.
    const bool sellFirst = rbSell->isChecked();
    lblTitle->setText(sellFirst ? QStringLiteral("Заявки на продажу/покупку")
                                : QStringLiteral("Заявки на покупку/продажу"));
    lblDoxod->setText(sellFirst ? QStringLiteral("Расход (в сопряженной  валюте)")
                                : QStringLiteral("Доход (в сопряженной  валюте)"));
}

// Reads each button's own font so only the weight changes: the checked button of each pair is bold
// and the other is plain.
void TFrmZay::rbSetBold() {
    const QList<std::pair<QRadioButton *, QRadioButton *>> pairs = {
        {rbBuy, rbSell}, {rbSys, rbNoSys}, {rbCon, rbNoCon}, {rbCost, rbFormula}, {rbTotal, rbNoTotal}};
    for (const auto &[first, second] : pairs) {
        for (QRadioButton *button : {first, second}) {
            QFont font = button->font();
            font.setBold(button->isChecked());
            button->setFont(font);
        }
    }
    // The calculator is only offered with formula pricing.
    btnCalc->setVisible(rbFormula->isChecked());
}

// Serves both the instrument list and the counterparty list, told apart by the pointer; with no
// current record or a key of 0 or less nothing changes.
void TFrmZay::cbbInst1CloseUp(QComboBox *list) {
    const int key = selectedKey(list);
    if (list == cbbInst) {
        if (!TDM::IsActiveAndHasRecord(qInst) || key <= 0)
            return;
        // Choosing an instrument resets pricing to cost with a zero swap and the instrument's
        // cross rate as the base.
        positionInstrument();
        rbCost->setChecked(true);
        edtSwap->setValue(0);
        edtKurs->setValue(SwapRates::crossRate(key));
        // calcKurs is shown in no field here; it waits for the formula option or the value rules.
        calcKurs = SwapRates::finalRate(key);
        return;
    }
    // Any list other than cbbInst is handled as the counterparty list.
    if (!TDM::IsActiveAndHasRecord(qBank) || key <= 0)
        return;
    qBank.locate(QStringLiteral("UL_COD"), DbValue::fromInt(key));
    // The dealer's own firm cannot be its own counterparty, so the choice is cleared to key 0.
    if (key == AppUser.us_ccl) {
        inform(QStringLiteral("Выберите другой банк!"));
        selectKey(cbbContrAgent, 0);
    }
}

// Recomputes the three information figures from the amount, the swap points and the base rate;
// IN_COUNT comes from the current instrument record.
void TFrmZay::recomputeInformation() {
    const double amount = edtValue->value();
    const double points = edtSwap->value();
    const double base = edtKurs->value();
    cxedDoxod->setValue(SwapArithmetic::incomeOrExpense(amount, points));
    cxedDoxodnost->setValue(
        SwapArithmetic::annualYield(points, base, instrumentField(QStringLiteral("IN_COUNT"))));
    cxedVlojen->setValue(SwapArithmetic::counterSum(amount, base));
}

// With cost pricing the deal rate is base plus swap; otherwise the swap is derived again from the
// instrument's formula rate.
void TFrmZay::edtValueChange() {
    if (rbCost->isChecked()) {
        edtKursDeal->setValue(SwapArithmetic::finalRate(edtKurs->value(), edtSwap->value()));
        CalcReqSum();
    } else {
        calcKurs = SwapRates::finalRateFor(selectedInstrument(), edtKurs->value());
        edtKursDeal->setValue(calcKurs);
        edtSwap->setValue(calcKurs - edtKurs->value());
    }
    // An empty swap field leaves the information figures as they were.
    if (!edtSwap->numberText().isEmpty())
        recomputeInformation();
}

// A base that is not a number gives a deal rate of 0; with cost pricing a swap that is not a
// number counts as 0.
void TFrmZay::edtSwapChange() {
    const bool baseIsNumber = IsNumberText(edtKurs->numberText());
    const double base = NumberTextToFloat(edtKurs->numberText());
    if (rbFormula->isChecked()) {
        calcKurs = SwapRates::finalRateFor(selectedInstrument(), base);
        // This sets the field whose own rule is running; the second pass finds the same value, so
        // the chain stops.
        edtSwap->setValue(calcKurs - base);
        edtKursDeal->setValue(baseIsNumber ? SwapArithmetic::finalRate(base, edtSwap->value()) : 0.0);
    } else {
        const double points = IsNumberText(edtSwap->numberText()) ? edtSwap->value() : 0.0;
        edtKursDeal->setValue(baseIsNumber ? SwapArithmetic::finalRate(base, points) : 0.0);
    }
    CalcReqSum();

    const double points = edtSwap->value();
    // A zero swap leaves the earlier information figures in place.
    if (points == 0.0)
        return;
    const double amount = edtValue->value();
    cxedDoxod->setValue(SwapArithmetic::incomeOrExpense(amount, points));
    // The yield is left as it was while the base rate is 0.
    if (edtKurs->value() != 0.0)
        cxedDoxodnost->setValue(SwapArithmetic::annualYield(points, edtKurs->value(),
                                                            instrumentField(QStringLiteral("IN_COUNT"))));
    cxedVlojen->setValue(SwapArithmetic::counterSum(amount, edtKurs->value()));
}

void TFrmZay::edtSwap1Exit(NumericEdit *left) {
    // Nothing happens while the window is closing or hidden.
    if (m_closing || !isVisible())
        return;
    if (selectedInstrument() <= 0) {
        // The box takes the focus and gives it back to the field the dealer moved to, which
        // then leaves for the instrument list: each of those leaves would ask again.
        if (m_askingForInstrument)
            return;
        // The rollback puts the flag back to false once the box is closed and the function
        // returns.
        const QScopedValueRollback asking(m_askingForInstrument, true);
        inform(QStringLiteral("Выберите инструмент"));
        cbbInst->setFocus();
        return;
    }
    if (left == edtSwap) {
        // Leaving the swap field with text that is not a number changes nothing.
        if (!IsNumberText(edtSwap->numberText()))
            return;
        if (rbCost->isChecked())
            edtKursDeal->setValue(SwapArithmetic::finalRate(edtKurs->value(), edtSwap->value()));
    }
    recomputeInformation();
}

void TFrmZay::btnCalcClick() {
    const int inId = selectedInstrument();
    // Without an instrument or a calculator window there is nothing to open; otherwise it opens
    // modally.
    if (inId <= 0 || !FrmCalc)
        return;
    FrmCalc->InID = inId;
    FrmCalc->exec();
}
