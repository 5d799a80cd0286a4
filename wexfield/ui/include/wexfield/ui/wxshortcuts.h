#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace wx::ui {

// Key sequences as menus show them (QML: WXShortcuts.nativeText(action.shortcut)).
class WXShortcuts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // The text of a shortcut as an Action holds it: a StandardKey (its first binding on
    // this platform, the one the action uses), a key sequence or its portable text.
    // Empty for none.
    Q_INVOKABLE static QString nativeText(const QVariant& shortcut);
};

} // namespace wx::ui
