#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tallyworth::ui {

// The app's window group as each of its windows sees it: File > New Window asks it for
// another window. A window requires one: QML reports a window made without it.
class WindowGroup : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app makes the window group")

public:
    explicit WindowGroup(std::function<void()> openWindow, QObject* parent = nullptr)
        : QObject(parent), openWindow_(std::move(openWindow)) {}

    Q_INVOKABLE void openWindow() { openWindow_(); }

private:
    std::function<void()> openWindow_;
};

} // namespace tallyworth::ui
