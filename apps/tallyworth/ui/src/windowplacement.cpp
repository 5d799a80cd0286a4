#include "tallyworth/ui/windowplacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace tallyworth::ui {

namespace {

// As far as a window manager's cascade steps: the title of the window below stays in sight.
constexpr int cascadeStep = 32;

// The window's own area inside its frame, frame margins set aside.
QRect clientArea(const QRect& frame, const QMargins& margins) { return frame - margins; }

void setFrame(QQuickWindow& window, const QRect& frame, const QMargins& margins) {
    window.setGeometry(clientArea(frame, margins));
}

QRect availableArea(const QScreen* screen) {
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

QRect WindowPlacement::inside(QRect frame, const QRect& available, const QSize& minimum) {
    if (available.isEmpty())
        return frame;
    frame.setWidth(std::max(minimum.width(), std::min(frame.width(), available.width())));
    frame.setHeight(std::max(minimum.height(), std::min(frame.height(), available.height())));
    // The top-left corner wins where the frame cannot fit: the title bar stays reachable.
    frame.moveLeft(std::max(available.left(), std::min(frame.left(), available.right() + 1 - frame.width())));
    frame.moveTop(std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - frame.height())));
    return frame;
}

void WindowPlacement::placeNew(QQuickWindow* window) {
    if (!window)
        return;
    // Not known before the window is shown; the window it was opened from has the same.
    QWindow* opener = QGuiApplication::focusWindow();
    if (opener == window || (opener && !opener->isVisible()))
        opener = nullptr;
    // The new window's own screen is the primary one until it is shown: it goes to the
    // screen of the window it was opened from.
    if (opener && opener->screen())
        window->setScreen(opener->screen());
    const QRect available = availableArea(window->screen());
    const QMargins margins = opener ? opener->frameMargins() : QMargins();
    QRect frame(QPoint(), window->size().grownBy(margins));
    if (opener)
        frame.moveTopLeft(opener->frameGeometry().topLeft() + QPoint(cascadeStep, cascadeStep));
    else
        frame.moveCenter(available.center());
    // A cascade that would leave the area starts again at its top-left corner.
    if (opener && !available.contains(frame))
        frame.moveTopLeft(available.topLeft());
    setFrame(*window, inside(frame, available, window->minimumSize().grownBy(margins)), margins);
}

void WindowPlacement::keepInside(QQuickWindow* window) {
    if (!window)
        return;
    const QRect frame = window->frameGeometry();
    const QRect placed =
        inside(frame, availableArea(window->screen()), window->minimumSize().grownBy(window->frameMargins()));
    if (placed != frame)
        setFrame(*window, placed, window->frameMargins());
}

} // namespace tallyworth::ui
