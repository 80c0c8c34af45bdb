#include "tfrmtablo.h"

TFrmTablo *FrmTablo = nullptr;

TFrmTablo::TFrmTablo(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("FrmTablo"));
    setWindowTitle(QStringLiteral("Табло торгов"));
}
