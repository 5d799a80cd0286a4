#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace wx::ui {

// Menu bar upkeep that QML cannot reach (QML: WXMenuBars.settle(entry.menuBar)).
class WXMenuBars : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Brings a menu bar to rest after its menu closed: no menu open, no entry marked, and
    // the next click on an entry opens its menu. A menu closed with Escape while the
    // pointer rested on its entry leaves Qt's bar believing the menu open (the entry
    // marked, the next click taken for "close"); the keys a keyboard user would press
    // next, Up (close the menu) and Escape (leave the bar), put it right.
    Q_INVOKABLE static void settle(QQuickItem* menuBar);
};

} // namespace wx::ui
