#pragma once

#include <QMargins>
#include <QObject>
#include <QQuickWindow>
#include <QRect>
#include <QSize>
#include <QtQml/qqmlregistration.h>

namespace tallyworth::ui {

// Where a window of the app goes: inside its screen's available area (the screen less its
// panels), whatever a window manager would choose. QML: WindowPlacement.placeNew(window)
// before a window is first shown, WindowPlacement.keepInside(window) once its frame is
// known.
class WindowPlacement : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // A step down and right of the window it was opened from, inside the available area of
    // that window's screen; centred on its own screen when there is none.
    Q_INVOKABLE static void placeNew(QQuickWindow* window);
    // Moves (and if need be shrinks) a shown window whose frame leaves the area.
    Q_INVOKABLE static void keepInside(QQuickWindow* window);

    // The frame moved just enough to lie inside the area; a frame larger than the area is
    // first made as large as the area, but not smaller than minimum.
    static QRect inside(QRect frame, const QRect& available, const QSize& minimum);
};

} // namespace tallyworth::ui
