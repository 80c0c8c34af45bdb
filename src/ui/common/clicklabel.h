#pragma once

#include <QLabel>

// A label that acts on a click, for the panels of the main window that work like buttons. It
// takes the keyboard focus and acts on Enter or Space as a button does, so that a dealer without
// a mouse reaches every page and command.
class ClickLabel : public QLabel {
    Q_OBJECT

public:
    explicit ClickLabel(const QString &text = QString(), QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
