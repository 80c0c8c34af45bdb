#pragma once

#include <QDialog>

// The swap formula calculator; created hidden at start-up and shown by the order window.
class TFrmCalc : public QDialog {
    Q_OBJECT

public:
    explicit TFrmCalc(QWidget *parent = nullptr);
};

extern TFrmCalc *FrmCalc;
