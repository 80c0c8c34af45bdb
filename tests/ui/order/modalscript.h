#pragma once

#include <QHash>
#include <QObject>
#include <functional>

class QWidget;

// Plays the dealer at the modal windows a command opens. When a window of a named class is
// shown, its step runs inside the window's own event loop, as the dealer's input would; a
// window the step leaves open is then closed, so the command always returns to the test.
class ModalScript : public QObject {
public:
    using Step = std::function<void(QWidget *window)>;

    ModalScript();
    ~ModalScript() override;

    // The step for every window of the class; an empty step only closes it.
    void when(const char *className, Step step = {});
    // How many windows of the class were shown.
    int shown(const char *className) const { return m_shown.value(className); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void play(QWidget *window, const QByteArray &className);

    QHash<QByteArray, Step> m_steps;
    QHash<QByteArray, int> m_shown;
};
