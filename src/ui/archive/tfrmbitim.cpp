#include "tfrmbitim.h"

TFrmBitim *FrmBitim = nullptr;

TFrmBitim::TFrmBitim(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("FrmBitim"));
    setWindowTitle(QStringLiteral("Архив сделок"));
}
