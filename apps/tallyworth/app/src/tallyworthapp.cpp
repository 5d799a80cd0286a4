#include "tallyworth/app/tallyworthapp.h"

#include "tallyworth/ui/appenvironment.h"

#include "os/webauth/urlhandoff.h"
#include "wexfield/ui/wxsymbols.h"
#include "wexfield/ui/wxsystemcolors.h"
#include "wexfield/ui/wxtextstyles.h"
#include "wexfield/ui/wxthemeenvironment.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVariantMap>

namespace tallyworth {

using namespace Qt::Literals::StringLiterals;

namespace {

QUrl qmlFile(const QString& name) { return QUrl(u"qrc:/qt-project.org/imports/Tallyworth/UI/qml/"_s + name); }

} // namespace

TallyworthApp::TallyworthApp(std::unique_ptr<TimeStore> store)
    : TallyworthApp([&store] { return std::move(store); }) {}

TallyworthApp::TallyworthApp(const std::function<std::unique_ptr<TimeStore>()>& makeStore)
    : fontsRead_(std::async(std::launch::async, &wx::ui::WXSymbols::loadFont))
    , window_(&engine_)
    , firstScreen_(&engine_)
    , group_([this] { openWindow(); }) {
    const QUrl url = qmlFile(u"TallyworthWindow.qml"_s);
    // The loader thread compiles the window, then the screen it opens on, while this one
    // builds the model and loads the text styles' fonts; the synchronous load of the window
    // waits for that compilation rather than starting another.
    window_.loadUrl(url, QQmlComponent::Asynchronous);
    store_ = makeStore();
    firstScreen_.loadUrl(qmlFile(store_->isReady() ? u"PunchHome.qml"_s : u"SignInView.qml"_s),
                         QQmlComponent::Asynchronous);
    fontsRead_.get();
    wx::ui::WXTextStyle::loadFonts();
    loadOtherFontsWhileCompiling();
    window_.loadUrl(url);
    if (!window_.isReady())
        qFatal("the window cannot be loaded: %s", qPrintable(window_.errorString()));
    // File > Quit and Ctrl+Q (Qt.quit()). Queued, so that the menu or the key that asked
    // is done with first.
    connect(&engine_, &QQmlEngine::quit, this, &TallyworthApp::quit, Qt::QueuedConnection);
}

void TallyworthApp::loadOtherFontsWhileCompiling() {
    // One font at a time while the loader thread still compiles; between them this thread
    // answers the loader's calls into it, which come as posted User events.
    for (const QFont& font : wx::ui::WXTextStyle::emphasisAndSymbolFonts()) {
        if (!window_.isLoading() && !firstScreen_.isLoading())
            return;
        wx::ui::WXTextStyle::load(font);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::User);
    }
}

TallyworthApp::~TallyworthApp() {
    for (const auto& window : windows_)
        delete window.data();
}

wx::ui::WXTheme TallyworthApp::theme() {
    return {wx::ui::WXSystemColors::teal(), u"Tallyworth"_s};
}

QQuickWindow* TallyworthApp::openWindow() {
    // The model and the theme enter the window's environment before its content binds.
    QObject* object = window_.beginCreate(engine_.rootContext());
    auto* window = qobject_cast<QQuickWindow*>(object);
    Q_ASSERT(window);
    window_.setInitialProperties(window, {{u"group"_s, QVariant::fromValue(&group_)}});
    ui::AppEnvironment::of(window)->setStore(store_.get());
    wx::ui::WXThemeEnvironment::of(window)->setTheme(theme());
    window_.completeCreate();

    // Closing hides a window; a hidden window of the group is done with.
    connect(window, &QWindow::visibleChanged, window, [window](bool visible) {
        if (!visible)
            window->deleteLater();
    });
    windows_.removeAll(nullptr);
    windows_.append(window);
    window->show();
    return window;
}

void TallyworthApp::quit() {
    // The same end as closing the last window: every window closes, then the event loop
    // ends and the program leaves main in order.
    for (QQuickWindow* window : windows())
        window->close();
    QCoreApplication::exit(0);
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
    for (const auto& window : windows_)
        if (window)
            open.append(window);
    return open;
}

} // namespace tallyworth
