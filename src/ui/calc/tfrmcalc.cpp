#include "tfrmcalc.h"

TFrmCalc *FrmCalc = nullptr;

TFrmCalc::TFrmCalc(QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FrmCalc"));
    setWindowTitle(QStringLiteral("Расчет формулы"));
}
