/*
 * Builds the whole app for UI tests. It puts a TimeStore on a database and a preferences file
 * inside a scratch folder, and gives it an HTTP client aimed at the test server and a
 * network-state stream. The fixture keeps that stream's continuation, so tests can push states.
 * The constructor clears shared cookies and builds the store, then the app, and the destructor
 * tears them down in a fixed order. Helpers sign in, go offline, plan service errors, count logged
 * requests and wait for idleness, and findItem and itemIn look up QML items by objectName.
 */
#include "appfixture.h"

#include "tallyworth/app/timedatabase.h"
#include "wxtest/async.h"
#include "wxtest/qmlscene.h"

#include "os/urlloading/httpcookiestorage.h"
#include "os/urlloading/urlsession.h"
#include "wexfield/core/appidentity.h"
#include "wexfield/net/httpclient.h"
#include "wexfield/net/retrypolicy.h"
#include "wexfield/net/urlsessiontransport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tallyworth_UIPlugin)

using namespace Qt::Literals::StringLiterals;
using timeservice::testing::PlannedFault;

namespace tallyworth::testing {

namespace {

std::shared_ptr<wx::HTTPClient> clientFor(const QUrl& baseURL) {
    wx::AppIdentity identity{u"time"_s, u"dev.tallyworth.tests"_s, u"Tallyworth"_s, baseURL,
                             u"dev.wexfield.tests"_s, std::nullopt};
    // No waiting between tries: the tests plan their own faults.
    wx::RetryPolicy retries = wx::RetryPolicy::default_();
    // The waiting coroutine ignores the delay and stop token it is given and completes at once.
    return std::make_shared<wx::HTTPClient>(
        std::move(identity), std::make_shared<wx::URLSessionTransport>(os::URLSession::shared()),
        nullptr, retries, [](double, std::stop_token) -> QCoro::Task<void> { co_return; });
}

} // namespace

// defaults can use scratch here only because scratch is declared before it in the class; swapping
// the two members would hand it an unconstructed folder.
AppFixture::AppFixture() : defaults(scratch.filePath(u"defaults.conf"_s)) {
    wxtest::prepareQml();
    // The service's session cookie of an earlier test would reach this test's service.
    os::HTTPCookieStorage& cookies = os::HTTPCookieStorage::shared();
    for (const auto& cookie : cookies.cookies())
        cookies.deleteCookie(cookie);
    OpenedDatabase opened = openTimeDatabase(scratch.path());
    // network stays empty until the store calls this factory, so goOffline and the destructor rely
    // on that call having been made; the stream's first state is online.
    auto states = [this] {
        auto [stream, continuation] = wx::AsyncStream<wx::NetworkState>::makeStream();
        continuation.yield(wx::NetworkState::online(false, false));
        network = continuation;
        return std::move(stream);
    };
    auto store = std::make_unique<TimeStore>(opened.database, clientFor(server.baseURL()), defaults,
                                             states);
    app = std::make_unique<TallyworthApp>(std::move(store));
}

AppFixture::~AppFixture() {
    // A replay still running would outlive the model and be reported as a leak at exit.
    wxtest::waitUntil([this] { return !store().isReplaying() && !store().isBusy(); });
    // Windows are closed and their deferred deletions flushed before the app, which owns the
    // store, is destroyed.
    for (QQuickWindow* window : app->windows())
        window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.reset();
    // Lets the model's reachability task see its end and free itself.
    network->finish();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QQuickWindow* AppFixture::openWindow() {
    QQuickWindow* window = app->openWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    // What follows the first frame (the menu bar, the start-up check) is under way.
    EXPECT_TRUE(wxtest::waitUntil([window] { return window->property("firstFrameShown").toBool(); }));
    return window;
}

void AppFixture::signIn() {
    wxtest::run(store().signIn(user().email, user().password));
    // A failing ASSERT returns only from signIn; the calling test goes on unless it checks for a
    // fatal failure.
    ASSERT_TRUE(store().isReady()) << store().lastError().value_or(QString()).toStdString();
}

void AppFixture::goOffline() {
    // The server stops first, so no request made after the model sees offline is answered.
    server.stop();
    network->yield(wx::NetworkState::offline());
    ASSERT_TRUE(wxtest::waitUntil([this] { return !store().isOnline(); }));
}

void AppFixture::planServiceError(const QString& path, int status, const QString& text) {
    // For text "no" the body is {"error":"no"} on one line.
    const QByteArray body = QJsonDocument(QJsonObject{{u"error"_s, text}}).toJson(QJsonDocument::Compact);
    server.planFault(PlannedFault::answer(path, status, body));
}

qsizetype AppFixture::requestsTo(const QString& path) const {
    qsizetype count = 0;
    // Matching is by suffix: "clock-in" counts every logged path ending that way, and the count is
    // zero when none does.
    for (const auto& request : server.requests())
        if (request.path.endsWith(path))
            ++count;
    return count;
}

void AppFixture::waitUntilIdle() {
    // A press starts its work on the next turn of the event loop: that turn comes first.
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(wxtest::waitUntil([this] { return !store().isBusy(); }));
}

namespace {

// Depth-first, checking each item before its children; the first match in that order wins, null if
// none.
QQuickItem* findInTree(QQuickItem* item, const QString& objectName) {
    if (item->objectName() == objectName)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findInTree(child, objectName))
            return found;
    return nullptr;
}

} // namespace

QQuickItem* findItem(QQuickWindow* window, const QString& objectName) {
    // findChild searches all QObject descendants; the visual tree from contentItem is walked only
    // when that finds nothing.
    if (auto* item = window->findChild<QQuickItem*>(objectName))
        return item;
    return findInTree(window->contentItem(), objectName);
}

QQuickItem* itemIn(QQuickWindow* window, const QString& objectName) {
    QQuickItem* item = findItem(window, objectName);
    // Non-fatal: the test goes on and the caller receives null.
    EXPECT_NE(item, nullptr) << "no item named " << objectName.toStdString();
    return item;
}

} // namespace tallyworth::testing
