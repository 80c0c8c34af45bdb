/*
 * Builds and drives the order dialog. The constructor binds the five queries to the shared
 * connection, lays out the controls and wires their signals to the rule methods. The first
 * showEvent runs FormShow once: it refills the instrument and counterparty lists, picks the mode
 * from ID and OperType, then loads positions, commission and either a counter-order or a
 * preselected instrument. done resets the opener's inputs. The list helpers store row keys as
 * combo item data, and they move the instruments query onto the selected instrument whenever one
 * of its fields is read.
 */
#include "tfrmzay.h"

#include "core/numbertext.h"
#include "db/tdm.h"
#include "numericedit.h"
#include "order_statements.h"
#include "platform/messagebox.h"
#include "swaprates.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Each format string holds a positive and a negative pattern separated by ';'. Amounts show two
// decimals, rates four, and account positions whole numbers.
const QString AmountFormat = QStringLiteral(",0.00;-,0.00");
const QString RateFormat = QStringLiteral(",0.0000;-,0.0000");
// Points keep the decimals the exchange keeps (four): EUR/USD is priced in 0.0001, and a
// display cut to two would show a price other than the one traded.
const QString PointsFormat = QStringLiteral(",0.00##;-,0.00##");
// A key the number fields refuse is said, not dropped without a word.
const QString NumberOnlyMessage =
    QStringLiteral("В поля суммы, цены и курса вводятся только цифры, знак минус и десятичный разделитель.");
const QString AccountFormat = QStringLiteral(",0;-,0");

// The window's own colours: yellow title, option captions in 5611743 (BGR) of the dark scheme.
const QString Look = QStringLiteral(R"(
#lblTitle { color: #FFFF00; font-weight: bold; font-size: 16px; }
QRadioButton { color: #DFA055; }
QGroupBox { color: #F5E6C8; border: 1px solid #555555; border-radius: 3px; margin-top: 10px; padding-top: 6px; }
QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }
#lblMess { color: #FFE000; background: #000000; padding: 2px 6px; }
QComboBox { background: #1E1E1E; color: #E8E8E8; border: 1px solid #555555; padding: 2px 4px; }
QComboBox:disabled, QComboBox[readOnly="true"] { color: #B0B0B0; background: #252525; }
QLineEdit:disabled { color: #B0B0B0; background: #252525; }
)");

// A small calculator drawn for the button that opens the swap calculator.
QIcon calculatorIcon() {
    // Draws on a transparent 18x18 pixmap: a rounded body, an orange display strip, and a 3x3 grid
    // of 2-pixel keys spaced 3 pixels apart, starting at (4, 8).
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0xF5, 0xE6, 0xC8));
    painter.setBrush(QColor(0x3A, 0x3A, 0x3A));
    painter.drawRoundedRect(2, 1, 13, 15, 2, 2);
    painter.fillRect(4, 3, 9, 3, QColor(0xDF, 0xA0, 0x55));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            painter.fillRect(4 + col * 3, 8 + row * 3, 2, 2, QColor(0xE8, 0xE8, 0xE8));
    return QIcon(pixmap);
}

// Each pair gets its own QButtonGroup, parented to the buttons' parent so that it lives as long as
// the dialog. Grouped radio buttons exclude only each other, so a pair does not clear the other
// pairs that share the same parent widget. The returned grid has no parent; the layout or widget
// the caller adds it to takes ownership.
QGridLayout *pairRow(QRadioButton *first, QRadioButton *second) {
    auto *group = new QButtonGroup(first->parent());
    group->addButton(first);
    group->addButton(second);
    auto *row = new QGridLayout;
    row->addWidget(first, 0, 0);
    row->addWidget(second, 0, 1);
    return row;
}

} // namespace

// Every widget is created with the dialog as parent, so Qt deletes them together with it.
TFrmZay::TFrmZay(QWidget *parent)
    : QDialog(parent)
    , lblTitle(new QLabel(QStringLiteral("Заявки на продажу/покупку"), this))
    , lblMode(new QLabel(QStringLiteral("Ввод новой заявки"), this))
    , cbbInst(new QComboBox(this))
    , rbBuy(new QRadioButton(QStringLiteral("Покупка/продажа"), this))
    , rbSell(new QRadioButton(QStringLiteral("Продажа/покупка"), this))
    , rbSys(new QRadioButton(QStringLiteral("Системная"), this))
    , rbNoSys(new QRadioButton(QStringLiteral("Внесистемная"), this))
    , cbbContrAgent(new QComboBox(this))
    , rbCon(new QRadioButton(QStringLiteral("Конкурентная"), this))
    , rbNoCon(new QRadioButton(QStringLiteral("Неконкурентная"), this))
    , rbCost(new QRadioButton(QStringLiteral("Цену устанавливать в явном виде"), this))
    , rbFormula(new QRadioButton(QStringLiteral("Цену определять по формуле"), this))
    , btnCalc(new QToolButton(this))
    , edtValue(new NumericEdit(AmountFormat, this))
    , edtSwap(new NumericEdit(PointsFormat, this))
    , edtKurs(new NumericEdit(RateFormat, this))
    , edtKursDeal(new NumericEdit(RateFormat, this))
    , lblDoxod(new QLabel(QStringLiteral("Расход (в сопряженной  валюте)"), this))
    , cxedDoxod(new NumericEdit(AmountFormat, this))
    , cxedVlojen(new NumericEdit(AmountFormat, this))
    , cxedDoxodnost(new NumericEdit(AmountFormat, this))
    , rbTotal(new QRadioButton(QStringLiteral("Полностью"), this))
    , rbNoTotal(new QRadioButton(QStringLiteral("Можно частично"), this))
    , EdtEUR(new NumericEdit(AccountFormat, this))
    , EdtEURReq(new NumericEdit(AccountFormat, this))
    , edtUSD(new NumericEdit(AccountFormat, this))
    , edtUSDReq(new NumericEdit(AccountFormat, this))
    , edtUZS(new NumericEdit(AccountFormat, this))
    , edtUZSReq(new NumericEdit(AccountFormat, this))
    , btnSave(new QPushButton(QStringLiteral("Сохранить"), this))
    , btnRecall(new QPushButton(QStringLiteral("СНЯТЬ"), this))
    , btnClose(new QPushButton(QStringLiteral("Закрыть"), this))
    , lblMess(new QLabel(QStringLiteral("..."), this)) {
    setObjectName(QStringLiteral("FrmZay"));
    setWindowTitle(QStringLiteral("Ввод новой заявки и изменение заявки"));
    // Together with setFixedSize in buildControls, this keeps the dialog at one size.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setStyleSheet(Look);
    // All five queries run on the data module's single connection.
    for (DbQuery *q : {&qInst, &qBank, &qBS, &qAcc, &qKomiss})
        q->setSession(&DM->Conn);
    qInst.setSql(OrderSql::qInstSql);
    qBank.setSql(OrderSql::qBankSql);
    qBS.setSql(OrderSql::qBSSql);
    // Parameter kinds are declared here, so the order ID, participant and currency values bound
    // later in openOrder and GetBalans go in as integers.
    qBS.paramByName(QStringLiteral("BU_ID")).setDataType(DbValue::Kind::Integer);
    qAcc.setSql(OrderSql::qAccSql);
    qAcc.paramByName(QStringLiteral("UCL")).setDataType(DbValue::Kind::Integer);
    qAcc.paramByName(QStringLiteral("VIP")).setDataType(DbValue::Kind::Integer);
    qKomiss.setSql(OrderSql::qKomissSql);
    // Controls are built before the rules are connected. The default options checked in
    // buildControls therefore emit toggled before any handler exists, and rbClick does not run for
    // them.
    buildControls();
    connectRules();
}

TFrmZay::~TFrmZay() = default;

void TFrmZay::buildControls() {
    // Object names supply the #lblTitle and #lblMess selectors that the style sheet uses.
    const QList<std::pair<QWidget *, const char *>> names = {{lblTitle, "lblTitle"},
                                                             {lblMode, "lblMode"},
                                                             {cbbInst, "cbbInst"},
                                                             {rbBuy, "rbBuy"},
                                                             {rbSell, "rbSell"},
                                                             {rbSys, "rbSys"},
                                                             {rbNoSys, "rbNoSys"},
                                                             {cbbContrAgent, "cbbContrAgent"},
                                                             {rbCon, "rbCon"},
                                                             {rbNoCon, "rbNoCon"},
                                                             {rbCost, "rbCost"},
                                                             {rbFormula, "rbFormula"},
                                                             {btnCalc, "btnCalc"},
                                                             {edtValue, "edtValue"},
                                                             {edtSwap, "edtSwap"},
                                                             {edtKurs, "edtKurs"},
                                                             {edtKursDeal, "edtKursDeal"},
                                                             {lblDoxod, "lblDoxod"},
                                                             {cxedDoxod, "cxedDoxod"},
                                                             {cxedVlojen, "cxedVlojen"},
                                                             {cxedDoxodnost, "cxedDoxodnost"},
                                                             {rbTotal, "rbTotal"},
                                                             {rbNoTotal, "rbNoTotal"},
                                                             {EdtEUR, "EdtEUR"},
                                                             {EdtEURReq, "EdtEURReq"},
                                                             {edtUSD, "edtUSD"},
                                                             {edtUSDReq, "edtUSDReq"},
                                                             {edtUZS, "edtUZS"},
                                                             {edtUZSReq, "edtUZSReq"},
                                                             {btnSave, "btnSave"},
                                                             {btnRecall, "btnRecall"},
                                                             {btnClose, "btnClose"},
                                                             {lblMess, "lblMess"}};
    for (const auto &[widget, name] : names)
        widget->setObjectName(QString::fromLatin1(name));

    lblTitle->setAlignment(Qt::AlignCenter);
    // lblMode stays hidden, although SetMode and SetModeReq still set its text.
    lblMode->hide();
    btnCalc->setIcon(calculatorIcon());
    btnCalc->setToolTip(QStringLiteral("Расчет формулы"));
    // The final rate is disabled for the dealer, so only code changes it.
    edtKursDeal->setEnabled(false);
    // The information and account fields only display computed values. The three information
    // fields start at 0, and the account fields wait for GetBalans and CalcReqSum.
    for (NumericEdit *field :
         {cxedDoxod, cxedVlojen, cxedDoxodnost, EdtEUR, EdtEURReq, edtUSD, edtUSDReq, edtUZS, edtUZSReq})
        field->setEnabled(false);
    for (NumericEdit *field : {cxedDoxod, cxedVlojen, cxedDoxodnost})
        field->setValue(0);
    // These options are disabled for the dealer, but SetConc and the mode methods still check them
    // from code.
    for (QRadioButton *button : {rbCon, rbNoCon, rbTotal, rbNoTotal})
        button->setEnabled(false);
    cbbContrAgent->setEnabled(false);
    btnRecall->hide();
    // With autoDefault off on all three buttons, pressing Enter in a number field presses none of
    // them.
    for (QPushButton *button : {btnSave, btnRecall, btnClose})
        button->setAutoDefault(false);
    lblMess->setObjectName(QStringLiteral("lblMess"));

    // A single column, top to bottom: title, instrument, the option pairs, counterparty, the
    // number grid, the information and fill groups, the account grid, the buttons, and the message
    // line.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 0);
    column->setSpacing(6);
    column->addWidget(lblTitle);
    column->addWidget(lblMode);
    column->addWidget(new QLabel(QStringLiteral("Наименование инструмента"), this));
    column->addWidget(cbbInst);
    column->addLayout(pairRow(rbBuy, rbSell));
    column->addLayout(pairRow(rbSys, rbNoSys));
    column->addWidget(new QLabel(QStringLiteral("Контрагент"), this));
    column->addWidget(cbbContrAgent);
    column->addLayout(pairRow(rbCon, rbNoCon));
    // The calculator button takes a third column next to the pricing pair.
    QGridLayout *price = pairRow(rbCost, rbFormula);
    price->addWidget(btnCalc, 0, 2);
    column->addLayout(price);

    auto *fields = new QGridLayout;
    // Column 1 takes all extra width, so labels keep their natural width while fields stretch.
    fields->setColumnStretch(1, 1);
    fields->addWidget(new QLabel(QStringLiteral("Сумма заявки"), this), 0, 0);
    fields->addWidget(edtValue, 0, 1);
    auto *swapLabels = new QVBoxLayout;
    swapLabels->setSpacing(0);
    swapLabels->addWidget(new QLabel(QStringLiteral("Цена сделки СВОП"), this));
    swapLabels->addWidget(new QLabel(QStringLiteral("(своповые пункты)"), this));
    fields->addLayout(swapLabels, 1, 0);
    fields->addWidget(edtSwap, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("Базовый курс (Спот курс)"), this), 2, 0);
    fields->addWidget(edtKurs, 2, 1);
    fields->addWidget(new QLabel(QStringLiteral("Итоговый курс (Форвард курс)"), this), 3, 0);
    fields->addWidget(edtKursDeal, 3, 1);
    column->addLayout(fields);

    auto *info = new QGroupBox(QStringLiteral("Информация"), this);
    auto *infoGrid = new QGridLayout(info);
    infoGrid->setColumnStretch(1, 1);
    infoGrid->addWidget(lblDoxod, 0, 0);
    infoGrid->addWidget(cxedDoxod, 0, 1);
    infoGrid->addWidget(new QLabel(QStringLiteral("Сумма заявки в сопряженной  валюте"), info), 1, 0);
    infoGrid->addWidget(cxedVlojen, 1, 1);
    infoGrid->addWidget(new QLabel(QStringLiteral("Доходность в процентах годовых"), info), 2, 0);
    infoGrid->addWidget(cxedDoxodnost, 2, 1);
    column->addWidget(info);

    auto *fill = new QGroupBox(QStringLiteral("Удовлетворить"), this);
    fill->setLayout(pairRow(rbTotal, rbNoTotal));
    column->addWidget(fill);

    auto *account = new QGroupBox(QStringLiteral("Счет"), this);
    auto *accountGrid = new QGridLayout(account);
    accountGrid->addWidget(new QLabel(QStringLiteral("Позиция"), account), 0, 1, Qt::AlignCenter);
    accountGrid->addWidget(new QLabel(QStringLiteral("Требуется"), account), 0, 2, Qt::AlignCenter);
    // Rows 1 to 3 sit under the header row; each holds a currency name, the held position and the
    // required amount.
    const QList<std::tuple<const char *, NumericEdit *, NumericEdit *>> rows = {
        {"EUR", EdtEUR, EdtEURReq}, {"USD", edtUSD, edtUSDReq}, {"UZS", edtUZS, edtUZSReq}};
    for (int i = 0; i < rows.size(); ++i) {
        const auto &[name, position, required] = rows.at(i);
        accountGrid->addWidget(new QLabel(QString::fromLatin1(name), account), i + 1, 0);
        accountGrid->addWidget(position, i + 1, 1);
        accountGrid->addWidget(required, i + 1, 2);
    }
    column->addWidget(account);
    column->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnRecall);
    buttons->addWidget(btnClose);
    column->addLayout(buttons);
    column->addSpacing(6);
    lblMess->setContentsMargins(0, 0, 0, 0);
    // A refusal of the exchange runs longer than the window is wide; all of it is the reason.
    lblMess->setWordWrap(true);
    column->addWidget(lblMess);
    column->setContentsMargins(16, 10, 16, 0);
    setFixedSize(588, 842);
    // Checked only now that each pair has its own group: siblings would uncheck each other.
    for (QRadioButton *button : {rbSell, rbSys, rbCon, rbCost, rbNoTotal})
        button->setChecked(true);
    // Runs after the defaults are checked, so it sees the initial choice of every pair.
    rbSetBold();
}

void TFrmZay::connectRules() {
    // Only the button that becomes checked calls rbClick. Its partner emits toggled(false) and is
    // ignored, so each switch applies the rules once.
    for (QRadioButton *button :
         {rbBuy, rbSell, rbSys, rbNoSys, rbCon, rbNoCon, rbCost, rbFormula, rbTotal, rbNoTotal})
        connect(button, &QRadioButton::toggled, this, [this, button](bool checked) {
            if (checked)
                rbClick(button);
        });
    // activated fires only on a user's pick, not on setCurrentIndex. selectKey from code therefore
    // does not run cbbInst1CloseUp, which is why SetInstrument calls it directly.
    connect(cbbInst, &QComboBox::activated, this, [this] { cbbInst1CloseUp(cbbInst); });
    connect(cbbContrAgent, &QComboBox::activated, this, [this] { cbbInst1CloseUp(cbbContrAgent); });
    // The disabled final-rate field is connected too, so anything that makes it emit valueChanged
    // also reruns edtValueChange.
    for (NumericEdit *field : {edtValue, edtKurs, edtKursDeal})
        connect(field, &NumericEdit::valueChanged, this, &TFrmZay::edtValueChange);
    connect(edtValue, &NumericEdit::entered, this, &TFrmZay::edtValueChange);
    // Leaving the amount field first recomputes from it, then runs the same exit rule as the
    // points field, passing the field that was left.
    connect(edtValue, &NumericEdit::left, this, [this] {
        edtValueChange();
        edtSwap1Exit(edtValue);
    });
    connect(edtSwap, &NumericEdit::valueChanged, this, &TFrmZay::edtSwapChange);
    connect(edtSwap, &NumericEdit::left, this, [this] { edtSwap1Exit(edtSwap); });
    // The message stays on the line until the next SetMessageLine call replaces it.
    for (NumericEdit *field : {edtValue, edtSwap, edtKurs})
        connect(field, &QLineEdit::inputRejected, this, [this] { SetMessageLine(NumberOnlyMessage); });
    connect(btnCalc, &QToolButton::clicked, this, &TFrmZay::btnCalcClick);
    connect(btnSave, &QPushButton::clicked, this, &TFrmZay::btnSaveClick);
    connect(btnRecall, &QPushButton::clicked, this, &TFrmZay::btnRecallClick);
    connect(btnClose, &QPushButton::clicked, this, &TFrmZay::btnCloseClick);
}

// Always stores the ID, so that FormShow can apply it after the first show. Before that show, or
// for an ID of 0 or below, nothing else happens. An ID missing from the list clears the selection,
// because selectKey passes on findData's -1.
void TFrmZay::SetInstrument(int inId) {
    cbbInVal = inId;
    if (!m_shown || inId <= 0)
        return;
    selectKey(cbbInst, inId);
    cbbInst1CloseUp(cbbInst);
}

// m_shown makes FormShow run only on the first show. A window hidden and shown again keeps its
// state.
void TFrmZay::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

// The lists must be filled before SetMode selects keys in them. If SetMode cannot load the order,
// m_closing is set and nothing more is read. For example, ID 7 with poReCall shows order 7 for
// withdrawal, ID 7 with poInsert opens it as a counter-order, and ID 0 with cbbInVal 12 starts a
// new order on instrument 12.
void TFrmZay::FormShow() {
    SetMessageLine(QString());
    btnRecall->hide();
    btnSave->show();
    fillLists();
    const bool existing = ID > 0;
    SetMode(existing && OperType == poReCall ? poReCall : poInsert);
    if (m_closing)
        return;
    // Reset on each show, so no earlier formula result carries over.
    calcKurs = 0;
    GetBalans();
    ReadKomiss();
    if (existing && OperType == poInsert) {
        SetModeReq();
        // SetModeReq closes the window itself when the order is gone, and the required sums are
        // then skipped.
        if (!m_closing)
            CalcReqSum();
    } else if (!existing && cbbInVal > 0) {
        // m_shown is already true at this point, so SetInstrument selects the instrument and loads
        // its rates now.
        SetInstrument(cbbInVal);
    }
}

// Accepting, rejecting and closing the window all end here. The opener's inputs are reset to ID 0,
// no preset instrument, poShow and bsSale.
void TFrmZay::done(int result) {
    ID = 0;
    cbbInVal = -1;
    OperType = poShow;
    BuySale = bsSale;
    QDialog::done(result);
}

void TFrmZay::btnCloseClick() {
    reject();
}

void TFrmZay::SetMessageLine(const QString &text) {
    lblMess->setText(text);
}

// Shows the text through the application's MessageBox instance under a fixed caption.
void TFrmZay::inform(const QString &text) {
    MessageBox::instance().show(this, QStringLiteral("Деривативы"), text);
}

// The window may have to close while it is still being shown; exec() only notices a close
// that comes after it started waiting.
void TFrmZay::closeLater() {
    // m_closing makes FormShow stop before it reads positions or sums for an order that cannot be
    // shown.
    m_closing = true;
    QTimer::singleShot(0, this, &QDialog::reject);
}

// Re-queries both lists and rebuilds each combo, storing the row key as item data and restoring
// the earlier selection by key. If that key is gone from the result, or the query is inactive or
// empty, the selection ends up cleared.
void TFrmZay::fillLists() {
    DM->RefreshDS(qInst, QStringLiteral("IN_ID"));
    DM->RefreshDS(qBank, QStringLiteral("UL_COD"));
    const QList<std::tuple<QComboBox *, DbQuery *, const char *, const char *>> lists = {
        {cbbInst, &qInst, "IN_ID", "IN_NAME"}, {cbbContrAgent, &qBank, "UL_COD", "UL_LNAME"}};
    for (const auto &[list, query, key, text] : lists) {
        const int chosen = selectedKey(list);
        list->clear();
        if (TDM::IsActiveAndHasRecord(*query)) {
            // Column indexes are looked up once per list, not once per row.
            const int keyColumn = query->fieldIndex(QString::fromLatin1(key));
            const int textColumn = query->fieldIndex(QString::fromLatin1(text));
            for (int row = 0; row < query->recordCount(); ++row)
                list->addItem(query->valueAt(row, textColumn).toText(),
                              int(query->valueAt(row, keyColumn).toInt()));
        }
        selectKey(list, chosen);
    }
}

// A read-only list stays enabled, so it is drawn in the readOnly style rather than the disabled
// one. It ignores the mouse and takes no focus, so neither clicks nor keys can change it.
void TFrmZay::setListsReadOnly(bool readOnly) {
    for (QComboBox *list : {cbbInst, cbbContrAgent}) {
        list->setProperty("readOnly", readOnly);
        list->setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
        list->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
        // The style sheet looks at the property only when the list is polished again.
        list->style()->unpolish(list);
        list->style()->polish(list);
    }
}

bool TFrmZay::isListReadOnly(const QComboBox *list) {
    return list->property("readOnly").toBool();
}

// Returns 0 when nothing is selected; otherwise returns the key stored by fillLists.
int TFrmZay::selectedKey(const QComboBox *list) {
    return list->currentIndex() < 0 ? 0 : list->currentData().toInt();
}

// A key of 0 or below clears the selection. So does a key that is not in the list, since findData
// then returns -1.
void TFrmZay::selectKey(QComboBox *list, int key) {
    list->setCurrentIndex(key > 0 ? list->findData(key) : -1);
}

// Returns 0 whenever the instruments query has no rows, even if the combo still shows text.
int TFrmZay::selectedInstrument() const {
    return TDM::IsActiveAndHasRecord(qInst) ? selectedKey(cbbInst) : 0;
}

// Moves qInst's current row by locate. Fields of qInst describe the selected instrument only when
// this returns true; otherwise the row stays wherever it was.
bool TFrmZay::positionInstrument() {
    const int inId = selectedInstrument();
    return inId > 0 && qInst.locate(QStringLiteral("IN_ID"), DbValue::fromInt(inId));
}

// Returns 0 when no instrument is selected or the selected one is not found in qInst.
int TFrmZay::instrumentField(const QString &name) {
    return positionInstrument() ? int(qInst.fieldByName(name).asInteger()) : 0;
}
