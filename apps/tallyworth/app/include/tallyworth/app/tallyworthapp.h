#pragma once

#include "tallyworth/model/timestore.h"
#include "tallyworth/ui/windowgroup.h"

#include "wexfield/ui/wxtheme.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <functional>
#include <future>
#include <memory>

namespace os {
class URLHandoff;
}

namespace tallyworth {

// The application: holds the one model of the process and its window group, whose
// windows all show that model under the app's theme. File > New Window in any window
// opens another; a closed window is destroyed (its start-up check with it). The program
// imports the QML modules: Q_IMPORT_QML_PLUGIN(Wexfield_UIPlugin) and (Tallyworth_UIPlugin).
class TallyworthApp : public QObject {
    Q_OBJECT

public:
    // Takes the model the app keeps for its whole life. Call after the application object
    // exists; opens no window yet.
    explicit TallyworthApp(std::unique_ptr<TimeStore> store);
    // Builds the model with makeStore (makeLiveTimeStore in the program) while the window's
    // QML compiles on the engine's loader thread, and reads the system's fonts on a thread
    // of its own meanwhile: the way to the first frame is shorter by both.
    explicit TallyworthApp(const std::function<std::unique_ptr<TimeStore>()>& makeStore);
    ~TallyworthApp() override;

    // Teal and "Tallyworth".
    static wx::ui::WXTheme theme();

    TimeStore& store() const { return *store_; }
    QQmlEngine& engine() { return engine_; }
    // The windows still open, oldest first.
    QList<QQuickWindow*> windows() const;

    // One app per user session: every later launch that reaches handoff (listening)
    // brings a window forward.
    void answerLaterLaunches(os::URLHandoff& handoff);

public Q_SLOTS:
    // Opens and shows a new window of the group.
    QQuickWindow* openWindow();
    // Raises and activates the newest window, or opens one when none is open.
    void bringForward();
    // Closes every window and ends the event loop: File > Quit.
    void quit();

private:
    void loadOtherFontsWhileCompiling();

    // The system's fonts are read on a thread of their own from the start, beside the
    // engine's set-up and the window's compilation; first, so that it starts before both.
    std::future<void> fontsRead_;
    std::unique_ptr<TimeStore> store_;
    QQmlEngine engine_;
    QQmlComponent window_;
    // The first window's screen, compiled ahead of it.
    QQmlComponent firstScreen_;
    ui::WindowGroup group_;
    QList<QPointer<QQuickWindow>> windows_;
};

} // namespace tallyworth
