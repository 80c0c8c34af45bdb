#pragma once

#include <QWidget>

// The deals archive page of the main window.
class TFrmBitim : public QWidget {
    Q_OBJECT

public:
    explicit TFrmBitim(QWidget *parent = nullptr);
};

// The newest archive window opened from the main window's page menu.
extern TFrmBitim *FrmBitim;
