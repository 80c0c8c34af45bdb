#pragma once

#include <QWidget>

// The formula of the final rate, drawn for the dealer beside its legend.
class FormulaPicture : public QWidget {
    Q_OBJECT

public:
    explicit FormulaPicture(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
