#include "tallyworth/app/tallyworthapp.h"

#include "tallyworth/ui/appenvironment.h"

#include "os/webauth/urlhandoff.h"
#include "wexfield/ui/wxsystemcolors.h"
#include "wexfield/ui/wxthemeenvironment.h"

#include <QMetaMethod>

namespace tallyworth {

using namespace Qt::Literals::StringLiterals;

TallyworthApp::TallyworthApp(std::unique_ptr<TimeStore> store)
    : m_store(std::move(store)), m_window(&m_engine) {
    m_window.loadUrl(QUrl(u"qrc:/qt-project.org/imports/Tallyworth/UI/qml/TallyworthWindow.qml"_s));
    if (!m_window.isReady())
        qFatal("the window cannot be loaded: %s", qPrintable(m_window.errorString()));
}

TallyworthApp::~TallyworthApp() {
    for (const auto& window : m_windows)
        delete window.data();
}

wx::ui::WXTheme TallyworthApp::theme() {
    return {wx::ui::WXSystemColors::teal(), u"Tallyworth"_s};
}

QQuickWindow* TallyworthApp::openWindow() {
    // The model and the theme enter the window's environment before its content binds.
    QObject* object = m_window.beginCreate(m_engine.rootContext());
    auto* window = qobject_cast<QQuickWindow*>(object);
    Q_ASSERT(window);
    ui::AppEnvironment::of(window)->setStore(m_store.get());
    wx::ui::WXThemeEnvironment::of(window)->setTheme(theme());
    m_window.completeCreate();

    // Closing hides a window; a hidden window of the group is done with.
    connect(window, &QWindow::visibleChanged, window, [window](bool visible) {
        if (!visible)
            window->deleteLater();
    });
    const QMetaObject* windowType = window->metaObject();
    connect(window, windowType->method(windowType->indexOfSignal("newWindowRequested()")), this,
            staticMetaObject.method(staticMetaObject.indexOfSlot("openWindow()")));
    m_windows.removeAll(nullptr);
    m_windows.append(window);
    window->show();
    return window;
}

void TallyworthApp::bringForward() {
    const QList<QQuickWindow*> open = windows();
    if (open.isEmpty()) {
        openWindow();
        return;
    }
    QQuickWindow* window = open.back();
    window->show();
    window->raise();
    window->requestActivate();
}

void TallyworthApp::answerLaterLaunches(os::URLHandoff& handoff) {
    connect(&handoff, &os::URLHandoff::activationRequested, this, &TallyworthApp::bringForward);
    connect(&handoff, &os::URLHandoff::urlReceived, this, &TallyworthApp::bringForward);
}

QList<QQuickWindow*> TallyworthApp::windows() const {
    QList<QQuickWindow*> open;
    for (const auto& window : m_windows)
        if (window)
            open.append(window);
    return open;
}

} // namespace tallyworth
