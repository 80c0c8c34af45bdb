#pragma once

#include <QWidget>

// The trading board page of the main window.
class TFrmTablo : public QWidget {
    Q_OBJECT

public:
    explicit TFrmTablo(QWidget *parent = nullptr);
};

// The newest board window opened from the main window's page menu.
extern TFrmTablo *FrmTablo;
