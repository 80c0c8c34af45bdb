#pragma once

#include "core/globalvars.h"
#include "db/dbquery.h"

#include <QDialog>

class NumericEdit;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;

// The order window: a new order, a counter-order to another participant's non-system order, or
// the withdrawal of an own order, as the opener's inputs say. Shown modally and used once.
class TFrmZay : public QDialog {
    Q_OBJECT

public:
    explicit TFrmZay(QWidget *parent = nullptr);
    ~TFrmZay() override;

    // Inputs, read when the window is shown.
    int ID = 0;
    TPostOperType OperType = poInsert;
    TBuySale BuySale = bsBuy;
    int cbbInVal = -1;
    // Preselects the instrument of a new order; it loads its rates as the dealer's own choice does.
    void SetInstrument(int inId);

    // The final rate last given by the exchange's formula.
    double calcKurs = 0.0;
    // The commission rate, fixed point, read once per showing.
    qint64 F_Komiss = 0;

    QLabel *lblTitle = nullptr;
    QLabel *lblMode = nullptr;
    QComboBox *cbbInst = nullptr;
    QRadioButton *rbBuy = nullptr;
    QRadioButton *rbSell = nullptr;
    QRadioButton *rbSys = nullptr;
    QRadioButton *rbNoSys = nullptr;
    QComboBox *cbbContrAgent = nullptr;
    QRadioButton *rbCon = nullptr;
    QRadioButton *rbNoCon = nullptr;
    QRadioButton *rbCost = nullptr;
    QRadioButton *rbFormula = nullptr;
    QToolButton *btnCalc = nullptr;
    NumericEdit *edtValue = nullptr;
    NumericEdit *edtSwap = nullptr;
    NumericEdit *edtKurs = nullptr;
    NumericEdit *edtKursDeal = nullptr;
    QLabel *lblDoxod = nullptr;
    NumericEdit *cxedDoxod = nullptr;
    NumericEdit *cxedVlojen = nullptr;
    NumericEdit *cxedDoxodnost = nullptr;
    QRadioButton *rbTotal = nullptr;
    QRadioButton *rbNoTotal = nullptr;
    NumericEdit *EdtEUR = nullptr;
    NumericEdit *EdtEURReq = nullptr;
    NumericEdit *edtUSD = nullptr;
    NumericEdit *edtUSDReq = nullptr;
    NumericEdit *edtUZS = nullptr;
    NumericEdit *edtUZSReq = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnRecall = nullptr;
    QPushButton *btnClose = nullptr;
    QLabel *lblMess = nullptr;

    // Modes (tfrmzaymodes.cpp).
    void SetMode(TPostOperType po);
    void SetModeReq();
    void SetConc(bool bConc);

    // Option and field rules (tfrmzayrules.cpp).
    void rbClick(QRadioButton *clicked);
    void rbSetBold();
    void cbbInst1CloseUp(QComboBox *list);
    void edtValueChange();
    void edtSwapChange();
    void edtSwap1Exit(NumericEdit *left);
    void btnCalcClick();

    // Positions and required sums (tfrmzaybalance.cpp).
    void GetBalans();
    void ReadKomiss();
    void CalcReqSum();

    // Saving and withdrawal (tfrmzaysave.cpp).
    void btnSaveClick();
    void btnRecallClick();

    void btnCloseClick();
    void SetMessageLine(const QString &text);

    // Whether a list takes the dealer's choice; a counter-order fixes both.
    static bool isListReadOnly(const QComboBox *list);

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void buildControls();
    void connectRules();
    void FormShow();

    // The instrument and counterparty lists.
    void fillLists();
    void setListsReadOnly(bool readOnly);
    static int selectedKey(const QComboBox *list);
    static void selectKey(QComboBox *list, int key);
    int selectedInstrument() const;
    // Puts the instruments query on the selected instrument; false when there is none.
    bool positionInstrument();
    int instrumentField(const QString &name);

    bool openOrder();
    void recomputeInformation();
    void inform(const QString &text);
    void closeLater();
    bool trySave();
    bool fundsSuffice();
    void setTradingButtonsBusy(bool busy);

    DbQuery qInst;
    DbQuery qBank;
    DbQuery qBS;
    DbQuery qAcc;
    DbQuery qKomiss;
    bool m_shown = false;
    bool m_closing = false;
    // Where the order of this window stands: once sent, or when its fate is unknown, it is
    // never sent again from this window.
    enum class SaveState { Ready, Sending, FateUnknown };
    SaveState m_saveState = SaveState::Ready;
    // The question about the instrument is up or its answer is moving the focus.
    bool m_askingForInstrument = false;
};
