/*
 * Declares the calculator dialog as a QDialog whose widgets are public pointers that start as
 * null, alongside the rates and the instrument it shows. Two DbQuery members hold its reads, and
 * the show, done and event-filter overrides route the dialog's opening, closing and watched events
 * into its private handlers. The rest of the program reaches the dialog through the global FrmCalc
 * pointer.
 */
#pragma once

#include "db/dbquery.h"

#include <QDialog>

class FormulaPicture;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The swap formula calculator: the instrument's rates from the exchange and four small
// calculations around them. Created hidden at start-up and shown modally by the order window.
class TFrmCalc : public QDialog {
    Q_OBJECT

public:
    explicit TFrmCalc(QWidget *parent = nullptr);

    // The instrument to show; set by the opener, back to 0 when the window closes.
    int InID = 0;
    double baseKurs = 0.0;
    int valBase = 0;
    int valPay = 0;

    QLabel *lblInst = nullptr;
    QComboBox *cbbInst = nullptr;
    QLineEdit *edtSwap = nullptr;
    QLineEdit *edtBaseKurs = nullptr;
    QLineEdit *edtKursDeal = nullptr;
    QPushButton *btnClose = nullptr;
    QLineEdit *edtBaseKurs1 = nullptr;
    QPushButton *btnRas1 = nullptr;
    QLineEdit *edtKursDeal1 = nullptr;
    QLineEdit *edtSwap1 = nullptr;
    QLineEdit *edtKursDeal2 = nullptr;
    QPushButton *btnRas2 = nullptr;
    QLineEdit *edtBaseKurs2 = nullptr;
    QLineEdit *edtSwap2 = nullptr;
    QLineEdit *edtSwap3 = nullptr;
    QPushButton *btnRas3 = nullptr;
    QLineEdit *edtBaseKurs3 = nullptr;
    QLineEdit *edtKursDeal3 = nullptr;
    QSpinBox *seDays = nullptr;
    QPushButton *btnRas4 = nullptr;
    QLineEdit *edtKursDeal4 = nullptr;
    QLineEdit *edtSwap4 = nullptr;
    QTableWidget *grdVip = nullptr;
    FormulaPicture *imgFormula = nullptr;
    QPlainTextEdit *mmLegend = nullptr;
    QLabel *StatusPanel0 = nullptr;
    QLabel *StatusPanel1 = nullptr;

    void GetData();
    void StatTxt(const QString &txt);
    void btnRas1Click(QPushButton *pressed);
    void cbbInstCloseUp();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    QWidget *topBar();
    // Each calculation group is laid out from a title, one input widget, the button that runs it
    // and two labelled result fields.
    QWidget *calculation(const QString &title, QWidget *input, QPushButton *button, const QString &firstOut,
                         QLineEdit *first, const QString &secondOut, QLineEdit *second);
    void FormShow();
    void qInstAfterScroll();
    void fillInstruments();
    void showCurrencies(bool onlyInstrument);
    // The pressed button is passed in so that one method can serve all four calculation buttons.
    void calculate(QPushButton *pressed);
    bool edtBaseKurs1KeyPress(QLineEdit *field, QChar key);

    // Both queries are held by value, so each lives exactly as long as the dialog.
    DbQuery qInst;
    DbQuery qVip;
};

extern TFrmCalc *FrmCalc;
