/*
 * Sends synthetic key events to a menu bar to reset its state after a menu closes.
 */
#include "wexfield/ui/wxmenubars.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace wx::ui {

void WXMenuBars::settle(QQuickItem* menuBar) {
    if (!menuBar)
        return;
    // Up is sent before Escape, and each key gets a press and a release, as a real keystroke
    // would.
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(menuBar, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(menuBar, &release);
    }
}

} // namespace wx::ui
