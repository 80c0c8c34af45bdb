/*
 * Restores and stores the main window's geometry in the dealer's section. show uses the saved
 * rectangle only when the window was not maximised and isReachable finds it on a screen; otherwise
 * it maximises. keep writes back the flag and the normal rectangle, then saves.
 */
#include "windowplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// Enough of the top bar to take hold of.
constexpr int VisibleWidth = 100;
constexpr int VisibleHeight = 40;

using Key = TDealerSection::Key;

} // namespace

bool WindowPlacement::isReachable(const QRect &place) {
    if (place.width() < MinWidth || place.height() < MinHeight)
        return false;
    const QRect top(place.topLeft(), QSize(place.width(), VisibleHeight));
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect shown = top.intersected(screen->availableGeometry());
        // The top 40 px strip must show at least 100 px wide and 20 px high on one screen's work
        // area.
        if (shown.width() >= VisibleWidth && shown.height() >= VisibleHeight / 2)
            return true;
    }
    return false;
}

void WindowPlacement::show(QWidget &window, const TDealerSection &section) {
    const std::optional<QRect> place = section.rect(Key::WindowPlace);
    // A missing flag counts as maximised, so a dealer with no saved place starts maximised.
    const bool maximized = section.flag(Key::WindowMaximized).value_or(true);
    if (!maximized && place && isReachable(*place)) {
        window.setGeometry(*place);
        window.show();
        return;
    }
    // Without a window manager nobody honours the maximised state: start at the full work area.
    window.setGeometry(window.screen()->availableGeometry());
    window.showMaximized();
}

void WindowPlacement::keep(const QWidget &window, TDealerSection &section) {
    section.setFlag(Key::WindowMaximized, window.isMaximized());
    // normalGeometry keeps the rectangle to return to when the window is maximised.
    section.setRect(Key::WindowPlace, window.isMaximized() ? window.normalGeometry() : window.geometry());
    section.save();
}
