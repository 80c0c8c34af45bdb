// Sending the order to the exchange, and withdrawing an own order.
#include "tfrmzay.h"

#include "core/globalvars.h"
#include "core/numbertext.h"
#include "db/dberror.h"
#include "db/tdm.h"
#include "numericedit.h"
#include "order_statements.h"
#include "platform/messagebox.h"
#include "swaprates.h"
#include "ui/common/errorbox.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

namespace {

const QString FateUnknown =
    QStringLiteral("Связь с биржей прервалась во время подачи заявки: неизвестно, принята ли заявка. "
                   "Проверьте табло, прежде чем подавать её снова.");

const QString RecallFateUnknown =
    QStringLiteral("Связь с биржей прервалась во время снятия заявки: неизвестно, снята ли заявка. "
                   "Проверьте табло.");

// The database answers every request it receives; an empty answer is one that never came.
const QString NewIdUnanswered =
    QStringLiteral("Сервер БД не ответил на запрос номера новой заявки: заявка не отправлена.");

// A read that got no answer is the database failing, not an order that is not there.
const QString OrderUnread = QStringLiteral("Сервер БД не ответил на запрос заявки: заявка не снята.");

int code(bool condition, int whenTrue, int whenFalse) {
    return condition ? whenTrue : whenFalse;
}

// The field's number exactly as it shows it; an empty field is 0, as the numbers read it.
DbValue decimalOf(const NumericEdit *field) {
    const QString decimal = NumberTextToDecimal(field->numberText());
    return DbValue::fromText(decimal.isEmpty() ? QStringLiteral("0") : decimal);
}

} // namespace

// The button stays disabled from the click until the exchange has answered, so that a
// double click or a held Enter never sends a second order.
void TFrmZay::setTradingButtonsBusy(bool busy) {
    btnSave->setEnabled(!busy);
    btnRecall->setEnabled(!busy);
}

// One click, one order. The window's own state decides, not the button's look: a queued
// click, a shortcut or a message box's event loop can call here again while an order is on
// its way, and after an answer that never came the order may be stored already.
void TFrmZay::btnSaveClick() {
    if (m_saveState != SaveState::Ready || !btnSave->isEnabled() || !btnSave->isVisible())
        return;
    m_saveState = SaveState::Sending;
    setTradingButtonsBusy(true);
    if (trySave())
        return;
    m_saveState = SaveState::Ready;
    setTradingButtonsBusy(false);
}

bool TFrmZay::fundsSuffice() {
    const QList<std::tuple<NumericEdit *, NumericEdit *, QString>> currencies = {
        {EdtEURReq, EdtEUR, QStringLiteral("Евро")},
        {edtUSDReq, edtUSD, QStringLiteral("USD")},
        {edtUZSReq, edtUZS, QStringLiteral("UZS")}};
    for (const auto &[required, position, name] : currencies) {
        const double need = NumberTextToFloatDef(required->numberText(), 0);
        if (need > 0 && NumberTextToFloatDef(position->numberText(), 0) < need) {
            inform(QStringLiteral("У Вас для операции не хватает средств по %1.").arg(name));
            edtValue->setFocus();
            return false;
        }
    }
    return true;
}

// False when nothing reached the exchange or it refused the order, so it may be saved again.
bool TFrmZay::trySave() {
    const int inId = selectedInstrument();
    if (inId <= 0) {
        inform(QStringLiteral("Выберите инструмент"));
        cbbInst->setFocus();
        return false;
    }
    const int counterparty = selectedKey(cbbContrAgent);
    if (rbNoSys->isChecked() && counterparty <= 0) {
        inform(QStringLiteral("Выберите контрагента"));
        cbbContrAgent->setFocus();
        return false;
    }
    if (!IsNumberText(edtValue->numberText())) {
        inform(QStringLiteral("Введите сумму"));
        edtValue->setFocus();
        return false;
    }
    if (NumberTextToFloat(edtValue->numberText()) <= 0) {
        inform(QStringLiteral("Введите положительную сумму."));
        edtValue->setFocus();
        return false;
    }
    if (!fundsSuffice())
        return false;

    // A session lost since the window opened comes back, bound to the dealer, before the save
    // asks anything; when it cannot, the number request goes unanswered and says so.
    DM->OpenConn();
    const QString newId = DM->GetStrValue(OrderSql::GetNewBSIDSql);
    if (newId.isEmpty()) {
        inform(NewIdUnanswered);
        return false;
    }
    bool isInteger = false;
    newId.trimmed().toLongLong(&isInteger);
    if (!isInteger) {
        inform(SwapRates::ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(newId))
                   .message());
        return false;
    }

    positionInstrument();
    const int baseCurrency = instrumentField(QStringLiteral("IN_BASEACTIVE"));
    const int payCurrency = instrumentField(QStringLiteral("IN_PAYACTIVE"));
    if (DM->AccountID(baseCurrency) <= 0) {
        inform(QStringLiteral(
                   "Счет участника по базовому инструменту не определена.Код:%1\r\nОперация прерывается.")
                   .arg(baseCurrency));
        return false;
    }
    if (DM->AccountID(payCurrency) <= 0) {
        inform(QStringLiteral("Счет участника по котируемую инструменту не определена.Код:%1\r\n"
                              "Операция прерывается.")
                   .arg(payCurrency));
        return false;
    }

    DbQuery &call = DM->qAddBS;
    call.close();
    const auto set = [&call](const char *name, const DbValue &value) {
        call.paramByName(QString::fromLatin1(name)).setValue(value);
    };
    set("BU_CCL", DbValue::fromDouble(AppUser.us_ccl));
    set("BU_CUS", DbValue::fromDouble(AppUser.us_cod));
    set("BU_CCL2", DbValue::fromDouble(rbNoSys->isChecked() ? counterparty : 0));
    set("BU_CVI", DbValue::fromDouble(inId));
    set("BU_BUYSALE", DbValue::fromInt(code(rbSell->isChecked(), 1, 0)));
    set("BU_TYPE", DbValue::fromInt(code(rbSys->isChecked(), 1, 2)));
    set("BU_MARK", DbValue::fromInt(code(rbCon->isChecked(), 1, 2)));
    set("BU_COSTTYPE", DbValue::fromInt(code(rbCost->isChecked(), 1, 2)));
    set("BU_SWAP", decimalOf(edtSwap));
    set("BU_PART", DbValue::fromInt(code(rbTotal->isChecked(), 2, 1)));
    set("BU_KOL", decimalOf(edtValue));
    set("BU_BASEK", decimalOf(edtKurs));
    set("RES", DbValue::fromDouble(0));
    set("RESSTR", DbValue::fromText(QString()));
    try {
        call.execute();
    } catch (const DbError &error) {
        if (!DM->Conn.isConnected()) {
            // The order may or may not have been stored; sending it again could double it.
            m_saveState = SaveState::FateUnknown;
            SetMessageLine(FateUnknown);
            inform(FateUnknown);
            return true;
        }
        inform(error.message());
        return false;
    }
    const qint64 res = call.paramByName(QStringLiteral("RES")).asInteger();
    const QString resStr = call.paramByName(QStringLiteral("RESSTR")).asString();
    if (res < 0) {
        try {
            DM->Conn.rollback();
        } catch (const DbError &) {
            // Nothing was left open by the call; the refusal is what the dealer needs to see.
        }
        const QString text = QStringLiteral("Ошибка прии вводе новой заявки: %1 - %2").arg(res).arg(resStr);
        SetMessageLine(text);
        inform(text);
        return false;
    }
    inform(QStringLiteral("Новая заявка введена успешно "));
    try {
        DM->DoDeal();
        DM->RefillDzrg();
    } catch (const std::exception &error) {
        // The order is stored; the board shows where matching stands once it refreshes.
        inform(ErrorText(error));
    }
    accept();
    return true;
}

void TFrmZay::btnRecallClick() {
    if (!btnRecall->isEnabled() || !btnRecall->isVisible())
        return;
    if (ID <= 0) {
        inform(QStringLiteral("Ошибка определения ID заявки"));
        return;
    }
    const std::unique_ptr<DbQuery> order(DM->GetOpenDs(OrderSql::buySaleByIdSql(ID)));
    if (!order->isActive()) {
        inform(OrderUnread);
        return;
    }
    if (order->isEmpty()) {
        inform(QStringLiteral("Ошибка определения заявки"));
        return;
    }
    if (!MessageBox::instance().confirm(this, QStringLiteral("Предупреждение"),
                                        QStringLiteral("Вы уверены снять заявку?")))
        return;
    setTradingButtonsBusy(true);
    // The session may have been lost while the dealer read the question; it comes back, bound,
    // before the withdrawal is sent, or the call says it was not sent.
    DM->OpenConn();
    DbQuery &call = DM->qReCall;
    call.close();
    call.paramByName(QStringLiteral("BUID")).setAsInteger(ID);
    call.paramByName(QStringLiteral("RES")).setAsFloat(0);
    call.paramByName(QStringLiteral("RESSTR")).setAsString(QString());
    try {
        call.execute();
    } catch (const DbError &error) {
        setTradingButtonsBusy(false);
        inform(DM->Conn.isConnected() ? error.message() : RecallFateUnknown);
        return;
    }
    const qint64 res = call.paramByName(QStringLiteral("RES")).asInteger();
    if (res < 0) {
        const QString text = QStringLiteral("Ошибка снятия заявки: %1 - %2")
                                 .arg(res)
                                 .arg(call.paramByName(QStringLiteral("RESSTR")).asString());
        SetMessageLine(text);
        inform(text);
        try {
            DM->DoDeal();
            DM->RefillDzrg();
        } catch (const std::exception &error) {
            inform(ErrorText(error));
        }
        setTradingButtonsBusy(false);
        return;
    }
    btnRecall->hide();
    setTradingButtonsBusy(false);
}
