/*
 * Swap calculator dialog for one instrument, which the opener sets in InID before showing it. Each
 * showing rereads the instrument list and locates InID. GetData then checks the instrument and
 * both its currencies, reads the base (cross) and final rates from the server and derives the swap
 * points. Of the four calculation boxes, two send a figure to the server for a final rate and two
 * combine a typed figure with the base rate shown at the top. Conversion errors are caught at the
 * handlers and shown in a message box, and every close resets InID.
 */
#include "tfrmcalc.h"

#include "calc_statements.h"
#include "core/displayformat.h"
#include "core/numbertext.h"
#include "db/tdm.h"
#include "formulapicture.h"
#include "ratetext.h"
#include "swap/swaparithmetic.h"
#include "ui/common/errorbox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

// The board's ShowCalc does nothing while this is null; otherwise it sets InID here and runs exec.
TFrmCalc *FrmCalc = nullptr;

namespace {

// Each entry is one line of the legend, and the entries are joined with newlines; a long
// definition runs over two entries, so some end mid-sentence with a trailing space.
const QStringList Legend = {
    QStringLiteral("ИК – итоговый курс сделки своп;"),
    QStringLiteral("БК – базовый курс сделки своп;"),
    QStringLiteral("ПСсум или ин – процентная ставка в национальной валюте (или в иностранной "),
    QStringLiteral("валюте, если сделка своп заключается между двумя иностранными валютами);"),
    QStringLiteral("ПСин – процентная ставка по иностранной валюте;"),
    QStringLiteral("Д – количество календарных дней между первой и второй частями сделки своп "),
    QStringLiteral("(при этом первый и последний день сделки принимаются за один день);"),
    QStringLiteral("ДГсум – число дней в календарном году на день проведения первой части сделки "),
    QStringLiteral("своп по сумам (365 дней);"),
    QStringLiteral("ДГин – число дней в календарном году на день проведения первой части сделки "),
    QStringLiteral("своп по соответствующей иностранной валюте (360 дней – по долларам США, "),
    QStringLiteral("евро, японским йенам и швейцарским франкам, 365 дней – по английским фунтам "),
    QStringLiteral("стерлингов). "),
    QStringLiteral("Цена сделки своп (своповые пункты) – величина, используемая при расчете "),
    QStringLiteral("итогового курса сделки своп. Цена сделки своп может устанавливаться сторонами "),
    QStringLiteral("сделки своп в явном виде или определяется по формуле:"),
    QStringLiteral("цена сделки своп (своповые пункты) = ИК-БК.")};

// Style sheet for the whole dialog: read-only fields, which hold the results, show in yellow, as
// does the status line.
const QString Look = QStringLiteral(R"(
QGroupBox { color: #F5E6C8; border: 1px solid #555555; border-radius: 3px; margin-top: 10px; padding-top: 6px; }
QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }
QLineEdit:read-only { color: #FFE000; }
QTableWidget { background: #1E1E1E; color: #E8E8E8; gridline-color: #444444; }
QHeaderView::section { background: #3A3A3A; color: #F5E6C8; border: 0; padding: 2px 4px; }
QStatusBar { background: #000000; color: #FFE000; }
QStatusBar QLabel { color: #FFE000; }
QSpinBox { background: #1E1E1E; color: #E8E8E8; }
)");

// Wide enough for a rate such as "13 535,0660" in full.
constexpr int RateFieldWidth = 96;

// A figure longer than its field would show only its last digits: the field widens to it.
void widenToText(QLineEdit *field) {
    // Runs on every text change, setText included, so results widen too. Two extra zero widths
    // leave room past the text, and the minimum never drops below RateFieldWidth, so the field
    // shrinks back to it for a short figure.
    QObject::connect(field, &QLineEdit::textChanged, field, [field](const QString &text) {
        const QFontMetrics metrics = field->fontMetrics();
        const int needed = metrics.horizontalAdvance(text + QStringLiteral("00")) +
                           field->textMargins().left() + field->textMargins().right();
        field->setMinimumWidth(std::max(RateFieldWidth, needed));
    });
}

// Result field: read-only, right-aligned and empty until a calculation fills it.
QLineEdit *output(QWidget *parent, const char *name) {
    auto *field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setReadOnly(true);
    field->setAlignment(Qt::AlignRight);
    field->setMinimumWidth(RateFieldWidth);
    widenToText(field);
    return field;
}

QLineEdit *input(QWidget *parent, const char *name) {
    // Editable input that starts at "0", so its button reads a number even before anything is
    // typed.
    auto *field = new QLineEdit(QStringLiteral("0"), parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setAlignment(Qt::AlignRight);
    field->setMinimumWidth(RateFieldWidth);
    widenToText(field);
    return field;
}

QPushButton *calculateButton(QWidget *parent, const char *name) {
    auto *button = new QPushButton(QStringLiteral("Рассчитать"), parent);
    button->setObjectName(QString::fromLatin1(name));
    // No button in the dialog is auto-default, so Enter in an input presses none of them.
    button->setAutoDefault(false);
    return button;
}

// An empty format keeps the database text; any other format goes through FormatFloat with the
// value as a double.
QString cell(const DbValue &value, const QString &format) {
    return format.isEmpty() ? value.toText() : FormatFloat(format, value.toDouble());
}

} // namespace

// Creates the widgets for buildControls to lay out. Both queries use the data module's connection,
// and qInst's after-scroll hook sets the day count from the current instrument's IN_COUNT.
TFrmCalc::TFrmCalc(QWidget *parent)
    : QDialog(parent)
    , lblInst(new QLabel(QStringLiteral("Выбран инструмент"), this))
    , cbbInst(new QComboBox(this))
    , edtSwap(output(this, "edtSwap"))
    , edtBaseKurs(output(this, "edtBaseKurs"))
    , edtKursDeal(output(this, "edtKursDeal"))
    , btnClose(new QPushButton(QStringLiteral("Закрыть"), this))
    , edtBaseKurs1(input(this, "edtBaseKurs1"))
    , btnRas1(calculateButton(this, "btnRas1"))
    , edtKursDeal1(output(this, "edtKursDeal1"))
    , edtSwap1(output(this, "edtSwap1"))
    , edtKursDeal2(input(this, "edtKursDeal2"))
    , btnRas2(calculateButton(this, "btnRas2"))
    , edtBaseKurs2(output(this, "edtBaseKurs2"))
    , edtSwap2(output(this, "edtSwap2"))
    , edtSwap3(input(this, "edtSwap3"))
    , btnRas3(calculateButton(this, "btnRas3"))
    , edtBaseKurs3(output(this, "edtBaseKurs3"))
    , edtKursDeal3(output(this, "edtKursDeal3"))
    , seDays(new QSpinBox(this))
    , btnRas4(calculateButton(this, "btnRas4"))
    , edtKursDeal4(output(this, "edtKursDeal4"))
    , edtSwap4(output(this, "edtSwap4"))
    , grdVip(new QTableWidget(this))
    , imgFormula(new FormulaPicture(this))
    , mmLegend(new QPlainTextEdit(this))
    , StatusPanel0(new QLabel(this))
    , StatusPanel1(new QLabel(this)) {
    setObjectName(QStringLiteral("FrmCalc"));
    setWindowTitle(QStringLiteral("Расчет формулы"));
    setWindowFlags(Qt::Tool);
    setStyleSheet(Look);
    qInst.setSession(&DM->Conn);
    qInst.setSql(CalcSql::qInstSql);
    qInst.setAfterScroll([this](DbQuery &) { qInstAfterScroll(); });
    qVip.setSession(&DM->Conn);
    qVip.setSql(CalcSql::qVipSql);
    buildControls();
    resize(784, 609);
}

void TFrmCalc::buildControls() {
    seDays->setObjectName(QStringLiteral("seDays"));
    // Days run from 1 to 999 and start at 30 until an instrument's IN_COUNT replaces them; a count
    // outside the range is clamped by the spin box, e.g. 1200 shows as 999.
    seDays->setRange(1, 999);
    seDays->setValue(30);
    seDays->setMinimumWidth(RateFieldWidth);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    // Only the three typed-figure inputs get eventFilter's select-on-focus and key filtering; the
    // day count is a spin box and is not filtered.
    for (QLineEdit *field : {edtBaseKurs1, edtKursDeal2, edtSwap3})
        field->installEventFilter(this);
    // All four buttons share one handler, which tells them apart by the button each lambda
    // captured.
    for (QPushButton *button : {btnRas1, btnRas2, btnRas3, btnRas4})
        connect(button, &QPushButton::clicked, this, [this, button] { btnRas1Click(button); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // activated fires only on a dealer's choice, not on setCurrentIndex, so the selections made in
    // FormShow and GetData do not call GetData again.
    connect(cbbInst, &QComboBox::activated, this, &TFrmCalc::cbbInstCloseUp);

    grdVip->setObjectName(QStringLiteral("grdVip"));
    grdVip->setColumnCount(5);
    grdVip->setHorizontalHeaderLabels({QStringLiteral("Код"), QStringLiteral("Название"),
                                       QStringLiteral("Число дней в году"),
                                       QStringLiteral("Процентная ставка"), QStringLiteral("Аббревиатура")});
    grdVip->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdVip->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdVip->verticalHeader()->hide();
    grdVip->horizontalHeader()->setStretchLastSection(true);
    mmLegend->setObjectName(QStringLiteral("mmLegend"));
    mmLegend->setReadOnly(true);
    mmLegend->setPlainText(Legend.join(u'\n'));
    // The legend's lines are broken by hand, and a smaller type keeps them whole beside the picture
    // in a window wide enough; in a narrower one a line goes on below rather than out of sight.
    mmLegend->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mmLegend->setStyleSheet(QStringLiteral("font-size: 10px;"));

    // Four boxes in a two-by-two grid, each with one input, its button and two results.
    auto *calculations = new QGridLayout;
    calculations->addWidget(calculation(QStringLiteral("Базовый курс"), edtBaseKurs1, btnRas1,
                                        QStringLiteral("Итоговый курс"), edtKursDeal1,
                                        QStringLiteral("СВОПовый пункт"), edtSwap1),
                            0, 0);
    calculations->addWidget(calculation(QStringLiteral("Итоговый курс"), edtKursDeal2, btnRas2,
                                        QStringLiteral("Базовый курс"), edtBaseKurs2,
                                        QStringLiteral("СВОПовый пункт"), edtSwap2),
                            0, 1);
    calculations->addWidget(calculation(QStringLiteral("СВОПовый пункт"), edtSwap3, btnRas3,
                                        QStringLiteral("Базовый курс"), edtBaseKurs3,
                                        QStringLiteral("Итоговый курс"), edtKursDeal3),
                            1, 0);
    calculations->addWidget(calculation(QStringLiteral("Количество дней"), seDays, btnRas4,
                                        QStringLiteral("Итоговый курс"), edtKursDeal4,
                                        QStringLiteral("СВОПовый пункт"), edtSwap4),
                            1, 1);

    auto *heading = new QLabel(QStringLiteral("Табло валют"), this);
    heading->setObjectName(QStringLiteral("lblVip"));
    // The table lists the instrument's two currencies: a header and two rows, all columns seen.
    grdVip->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grdVip->verticalHeader()->setDefaultSectionSize(20);
    // E.g. a 22-pixel header gives 22 + 40 + 4 = 66 pixels; when every currency is listed, the
    // rows past the second scroll within it.
    grdVip->setFixedHeight(grdVip->horizontalHeader()->sizeHint().height() + 2 * 20 + 4);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(imgFormula, 0, Qt::AlignTop);
    bottom->addWidget(mmLegend, 1);

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    StatusPanel0->setFixedWidth(400);
    StatusPanel1->setFixedWidth(50);
    status->addWidget(StatusPanel0);
    status->addWidget(StatusPanel1);

    // From top to bottom: the instrument and its rates, the four calculations, the currency table,
    // the formula with its legend taking the spare height, and the status bar.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 0);
    column->addWidget(topBar());
    column->addLayout(calculations);
    column->addWidget(heading);
    column->addWidget(grdVip);
    column->addLayout(bottom, 1);
    column->addWidget(status);
}

// lblInst spans both rows at the left, and each rate takes one column with its caption above. A
// stretch column then pushes Закрыть to the right end of the field row.
QWidget *TFrmCalc::topBar() {
    auto *bar = new QWidget(this);
    auto *grid = new QGridLayout(bar);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(1);
    grid->addWidget(lblInst, 0, 0, 2, 1, Qt::AlignVCenter);
    // Captions above their fields: side by side the three rates would not fit the window's width.
    int column = 1;
    for (const auto &[caption, field] : {std::pair{QStringLiteral("СВОПовый пункт"), edtSwap},
                                         std::pair{QStringLiteral("Базовый курс"), edtBaseKurs},
                                         std::pair{QStringLiteral("Итоговый курс"), edtKursDeal}}) {
        grid->addWidget(new QLabel(caption, bar), 0, column);
        grid->addWidget(field, 1, column++);
    }
    grid->setColumnStretch(column++, 1);
    grid->addWidget(btnClose, 1, column);
    // The instrument is the opener's: the list stays out of sight.
    cbbInst->hide();
    return bar;
}

// The input and its button take the first row and the two results the rows below, each with a
// caption; the box has no title, so the input's caption names it.
QWidget *TFrmCalc::calculation(const QString &title, QWidget *input, QPushButton *button,
                               const QString &firstOut, QLineEdit *first, const QString &secondOut,
                               QLineEdit *second) {
    auto *box = new QGroupBox(this);
    auto *grid = new QGridLayout(box);
    grid->addWidget(new QLabel(title, box), 0, 0);
    grid->addWidget(input, 0, 1);
    grid->addWidget(button, 0, 2);
    grid->addWidget(new QLabel(firstOut, box), 1, 0);
    grid->addWidget(first, 1, 1);
    grid->addWidget(new QLabel(secondOut, box), 2, 0);
    grid->addWidget(second, 2, 1);
    return box;
}

void TFrmCalc::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Runs on every showing, not only the first, so an opening with a new InID rereads the list
    // and recomputes from scratch.
    FormShow();
}

// InID is cleared on every close, by accept, reject or the window's close button. The next opener
// must set it again, or the window shows the invalid-id message.
void TFrmCalc::done(int result) {
    InID = 0;
    QDialog::done(result);
}

void TFrmCalc::FormShow() {
    cbbInst->setCurrentIndex(-1);
    DM->RefreshDS(qInst, QStringLiteral("IN_ID"));
    fillInstruments();
    // The list's current row moves to InID only when the list has rows and holds the id. Otherwise
    // the row stays where it was, and GetData then refuses the mismatch.
    if (InID > 0 && TDM::IsActiveAndHasRecord(qInst) &&
        qInst.locate(QStringLiteral("IN_ID"), DbValue::fromInt(InID)))
        cbbInst->setCurrentIndex(cbbInst->findData(InID));
    // A rate that cannot be read stops the filling with a message box; what was set before it
    // stays.
    try {
        GetData();
    } catch (const RateText::ConversionError &error) {
        ShowUnhandledError(error);
    }
}

// Each item shows IN_NAME and carries IN_ID as the data findData looks up; a closed or empty list
// leaves the box empty.
void TFrmCalc::fillInstruments() {
    cbbInst->clear();
    if (!TDM::IsActiveAndHasRecord(qInst))
        return;
    const int key = qInst.fieldIndex(QStringLiteral("IN_ID"));
    const int name = qInst.fieldIndex(QStringLiteral("IN_NAME"));
    for (int row = 0; row < qInst.recordCount(); ++row)
        cbbInst->addItem(qInst.valueAt(row, name).toText(), int(qInst.valueAt(row, key).toInt()));
}

void TFrmCalc::qInstAfterScroll() {
    // Overwrites any day count the dealer had set in seDays.
    seDays->setValue(int(qInst.fieldByName(QStringLiteral("IN_COUNT")).asInteger()));
}

void TFrmCalc::StatTxt(const QString &txt) {
    StatusPanel0->setText(txt);
}

void TFrmCalc::GetData() {
    // The status and base rate are cleared, and the table goes back to all currencies, so an early
    // return leaves no table narrowed to another instrument.
    StatTxt(QString());
    showCurrencies(false);
    baseKurs = 0;
    // A zero or negative id is refused before any query; after a close, done leaves 0 here.
    if (InID <= 0) {
        StatTxt(QStringLiteral("Неверный идентификатор инструмента: %1").arg(InID));
        return;
    }
    // The list is read only when it is closed or has no rows; a list already read is used as it
    // stands.
    if (!TDM::IsActiveAndHasRecord(qInst))
        DM->RefreshDS(qInst, QStringLiteral("IN_ID"));
    // A list without the instrument would lend another instrument's currencies and days.
    if (!TDM::IsActiveAndHasRecord(qInst) || qInst.fieldByName(QStringLiteral("IN_ID")).asInteger() != InID) {
        StatTxt(QStringLiteral("Не найден инструмент в БД: %1").arg(InID));
        return;
    }
    // Keeps the hidden list on the instrument; setting the index this way emits no activated, so
    // there is no re-entry.
    cbbInst->setCurrentIndex(cbbInst->findData(InID));
    valBase = int(qInst.fieldByName(QStringLiteral("IN_BASEACTIVE")).asInteger());
    valPay = int(qInst.fieldByName(QStringLiteral("IN_PAYACTIVE")).asInteger());

    // Every currency is read, then both of the instrument's codes are looked for, base before pay.
    // The first one missing is named, and the table lists every currency.
    DM->RefreshDS(qVip, QStringLiteral("VI_COD"));
    for (int currency : {valBase, valPay}) {
        if (!TDM::IsActiveAndHasRecord(qVip) ||
            !qVip.locate(QStringLiteral("VI_COD"), DbValue::fromInt(currency))) {
            showCurrencies(false);
            StatTxt(QStringLiteral("Не найдены данные валюты в БД: %1").arg(currency));
            return;
        }
    }
    // The base rate is read before the table is narrowed. An unreadable answer throws here and
    // leaves the table as it was filled at the start.
    baseKurs = RateText::AnswerToFloat(DM->GetStrValue(CalcSql::crossKursSql(InID)));
    showCurrencies(true);
    const double finalRate = RateText::AnswerToFloat(DM->GetStrValue(CalcSql::finCourseSql(InID)));
    edtBaseKurs->setText(RateText::FormatRate4(baseKurs));
    edtKursDeal->setText(RateText::FormatRate4(finalRate));
    // The points use the base rate read back from its field, that is, the four-decimal figure
    // shown, while the final rate goes in unrounded.
    edtSwap->setText(RateText::FormatRate4(SwapArithmetic::points(
        finalRate, RateText::RateTextToFloat(edtBaseKurs->text(), QStringLiteral("Базовый курс")))));
    StatTxt(QString());
}

// With false every row of qVip is listed, with true only valBase and valPay, in qVip's order. A
// closed or empty qVip leaves the table empty.
void TFrmCalc::showCurrencies(bool onlyInstrument) {
    grdVip->setRowCount(0);
    if (!TDM::IsActiveAndHasRecord(qVip))
        return;
    // Numeric columns carry a FormatFloat pattern and are right-aligned; the name and abbreviation
    // go in as plain text.
    const QList<std::pair<const char *, QString>> columns = {{"VI_COD", QStringLiteral(",0;-,0")},
                                                             {"VI_NAME", QString()},
                                                             {"VI_DAYS", QStringLiteral(",0;-,0")},
                                                             {"VI_PERCENT", QStringLiteral(",0.00;-,0.00")},
                                                             {"VI_ABBR", QString()}};
    const int codeColumn = qVip.fieldIndex(QStringLiteral("VI_COD"));
    for (int row = 0; row < qVip.recordCount(); ++row) {
        const int currency = int(qVip.valueAt(row, codeColumn).toInt());
        if (onlyInstrument && currency != valBase && currency != valPay)
            continue;
        const int line = grdVip->rowCount();
        grdVip->insertRow(line);
        for (int c = 0; c < columns.size(); ++c) {
            const auto &[name, format] = columns.at(c);
            const DbValue value = qVip.valueAt(row, qVip.fieldIndex(QString::fromLatin1(name)));
            auto *item = new QTableWidgetItem(cell(value, format));
            if (!format.isEmpty())
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grdVip->setItem(line, c, item);
        }
    }
}

// Shared by all four buttons. A figure that is not a number stops the calculation with a message
// box, and any fields the branch already set keep their new text.
void TFrmCalc::btnRas1Click(QPushButton *pressed) {
    try {
        calculate(pressed);
    } catch (const RateText::ConversionError &error) {
        ShowUnhandledError(error);
    }
}

// Each branch fills only its own box's two results, and the three captions name the field in any
// conversion error. btnRas1 and btnRas4 ask the server for the final rate; btnRas2 and btnRas3 use
// the base rate from the top, copied into their box first.
void TFrmCalc::calculate(QPushButton *pressed) {
    const QString topBase = edtBaseKurs->text();
    const QString base = QStringLiteral("Базовый курс");
    const QString final = QStringLiteral("Итоговый курс");
    const QString points = QStringLiteral("СВОПовый пункт");
    if (pressed == btnRas1) {
        // Read before it is sent: an empty or unreadable input is the dealer's to mend.
        const double typedBase = RateText::RateTextToFloat(edtBaseKurs1->text(), base);
        // The typed text, not the parsed value, goes to the server through typedNumber. E.g.
        // "12850,5" goes as 12850.5, but "12 850,5", which the check above accepts, is sent quoted
        // because of its inner space.
        const double finalRate =
            RateText::AnswerToFloat(DM->GetStrValue(CalcSql::finByBaseCourseSql(InID, edtBaseKurs1->text())));
        edtKursDeal1->setText(RateText::FormatRate4(finalRate));
        // The final rate is read back from its field, as in GetData, so the points come from the
        // four-decimal figure shown and the typed base.
        edtSwap1->setText(RateText::FormatRate4(
            SwapArithmetic::points(RateText::RateTextToFloat(edtKursDeal1->text(), final), typedBase)));
    } else if (pressed == btnRas2) {
        const double typedFinal = RateText::RateTextToFloat(edtKursDeal2->text(), final);
        // If GetData never set the top base rate, the copy is empty and the read below throws
        // under the Базовый курс caption.
        edtBaseKurs2->setText(topBase);
        edtSwap2->setText(RateText::FormatRate4(
            SwapArithmetic::points(typedFinal, RateText::RateTextToFloat(edtBaseKurs2->text(), base))));
    } else if (pressed == btnRas3) {
        const double typedPoints = RateText::RateTextToFloat(edtSwap3->text(), points);
        edtBaseKurs3->setText(topBase);
        // The final rate comes from the copied base rate and the typed points, with no query to
        // the server.
        edtKursDeal3->setText(RateText::FormatRate4(
            SwapArithmetic::finalRate(RateText::RateTextToFloat(edtBaseKurs3->text(), base), typedPoints)));
    } else if (pressed == btnRas4) {
        // The spin box's text is a plain integer from 1 to 999, so typedNumber passes it on
        // unquoted.
        const double finalRate =
            RateText::AnswerToFloat(DM->GetStrValue(CalcSql::finCourseByDaySql(InID, seDays->text())));
        edtKursDeal4->setText(RateText::FormatRate4(finalRate));
        // Unlike the boxes of btnRas2 and btnRas3, this one reads the top base rate directly
        // without copying it into the box.
        edtSwap4->setText(RateText::FormatRate4(
            SwapArithmetic::points(RateText::RateTextToFloat(edtKursDeal4->text(), final),
                                   RateText::RateTextToFloat(topBase, base))));
    }
}

// An item with a positive id becomes InID and the list's current row; otherwise GetData recomputes
// for the InID already held.
void TFrmCalc::cbbInstCloseUp() {
    const int key = cbbInst->currentIndex() < 0 ? 0 : cbbInst->currentData().toInt();
    if (key > 0) {
        InID = key;
        qInst.locate(QStringLiteral("IN_ID"), DbValue::fromInt(key));
    }
    try {
        GetData();
    } catch (const RateText::ConversionError &error) {
        ShowUnhandledError(error);
    }
}

// Installed on the three inputs only; anything that is not a line edit falls through to QDialog.
bool TFrmCalc::eventFilter(QObject *watched, QEvent *event) {
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (field && event->type() == QEvent::FocusIn) {
        // A new figure replaces the old one: the mouse press that brought the focus would
        // clear a selection made at once.
        QTimer::singleShot(0, field, &QLineEdit::selectAll);
    } else if (field && event->type() == QEvent::KeyPress) {
        // Only typed characters are filtered; Delete, Ctrl+A and the other editing keys and
        // shortcuts go to the field.
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        // A refused character is swallowed by returning true, and only the first character of the
        // key's text is checked.
        if (!shortcut && !text.isEmpty() && text.at(0).isPrint() && !edtBaseKurs1KeyPress(field, text.at(0)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Only what can make a number gets into the three inputs; one decimal sign at most, ',' or
// '.' whatever the regional one, as the order window takes them. The digits are the Latin ones
// the number reader knows: other scripts' digits would pass the filter only to be dropped by
// the reader.
bool TFrmCalc::edtBaseKurs1KeyPress(QLineEdit *field, QChar key) {
    const QChar separator = DecimalSeparator();
    if (key == separator || key == u'.' || key == u',') {
        // A selection the key would replace is removed first. E.g. with ".5" selected in "12.5",
        // ',' is accepted, since "12" holds no sign.
        const QString kept = field->hasSelectedText()
                                 ? field->text().remove(field->selectionStart(), field->selectedText().size())
                                 : field->text();
        return !kept.contains(separator) && !kept.contains(u'.') && !kept.contains(u',');
    }
    // A minus passes wherever it is typed; whether the whole figure is a number is left to
    // RateTextToFloat.
    return key == u'-' || (key >= u'0' && key <= u'9');
}
