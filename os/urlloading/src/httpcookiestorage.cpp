/*
 * Extends QNetworkCookieJar: it hides expired cookies, fills in a default cookie path, and mirrors
 * persistent (non-session) cookies to a backend running on a worker thread. setPersistence()
 * starts an asynchronous load. Until the load lands, changes are not saved, and deletions are
 * remembered so that loaded cookies cannot bring them back. Every mutating override opens a
 * ChangeScope, and the end of the outermost scope saves once, only if the persistent list differs
 * from what was last saved. keptCookiesReady() lets a coroutine wait until the load has landed or
 * its bound has run out.
 */
#include "os/urlloading/httpcookiestorage.h"

#include "nextemission.h"
#include "persistenceworker.h"

#include "os/keychain/keychaincookiestore.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <coroutine>

namespace os {

namespace {

// Session cookies never count as expired here; any other cookie expires at or before now.
bool isExpired(const HTTPCookie& cookie, const QDateTime& now) {
    return !cookie.isSessionCookie() && cookie.expirationDate() <= now;
}

QList<HTTPCookie> unexpired(QList<HTTPCookie> cookies) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    cookies.removeIf([&](const HTTPCookie& cookie) { return isExpired(cookie, now); });
    return cookies;
}

// The directory of the URL's path, without its last slash ("/api/login" gives "/api").
QString defaultPath(const QUrl& url) {
    // "/login" has its last slash at index 0 and gives "/". An empty path, or one without a
    // leading slash, also gives "/".
    const QString path = url.path(QUrl::FullyEncoded);
    const qsizetype lastSlash = path.lastIndexOf(u'/');
    if (!path.startsWith(u'/') || lastSlash <= 0)
        return QStringLiteral("/");
    return path.left(lastSlash);
}

} // namespace

// Saves once when the outermost change ends: replacing a cookie deletes it first, and
// that intermediate state is never written.
class HTTPCookieStorage::ChangeScope {
public:
    // Base-class calls re-enter the overrides (a replacement goes through deleteCookie then
    // insertCookie), which nests scopes. The counter lets only the outermost scope save.
    explicit ChangeScope(HTTPCookieStorage& storage) : storage_(storage) { ++storage_.openChanges_; }
    ~ChangeScope() {
        if (--storage_.openChanges_ == 0)
            storage_.savePersistentCookies();
    }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

private:
    HTTPCookieStorage& storage_;
};

KeychainCookiePersistence::KeychainCookiePersistence(KeychainCookieStore store) : store_(std::move(store)) {}

QList<HTTPCookie> KeychainCookiePersistence::loadAll() {
    return store_.loadAll();
}

void KeychainCookiePersistence::saveAll(const QList<HTTPCookie>& cookies) {
    store_.saveAll(cookies);
}

HTTPCookieStorage::HTTPCookieStorage(QObject* parent) : QNetworkCookieJar(parent) {
    loadBound_.setSingleShot(true);
    connect(&loadBound_, &QTimer::timeout, this, &HTTPCookieStorage::settle);
}

// The worker's end waits (bounded) for the last saves: a sign-in right before quitting
// is kept.
HTTPCookieStorage::~HTTPCookieStorage() = default;

HTTPCookieStorage& HTTPCookieStorage::shared() {
    // Built once on first use and parented to the application object.
    static HTTPCookieStorage* const instance = [] {
        auto* storage = new HTTPCookieStorage(QCoreApplication::instance());
        storage->setPersistence(std::make_unique<KeychainCookiePersistence>(KeychainCookieStore()));
        return storage;
    }();
    return *instance;
}

QList<HTTPCookie> HTTPCookieStorage::cookies() const {
    return unexpired(allCookies());
}

bool HTTPCookieStorage::deleteCookie(const HTTPCookie& cookie) {
    ChangeScope change(*this);
    // Recorded so that addKeptCookies() does not re-insert a cookie deleted before the load
    // arrived.
    if (loading_)
        deletedWhileLoading_.append(cookie);
    return QNetworkCookieJar::deleteCookie(cookie);
}

bool HTTPCookieStorage::setCookiesFromUrl(const QList<QNetworkCookie>& cookieList, const QUrl& url) {
    ChangeScope change(*this);
    // A copy is filled in, because the base class would otherwise apply its own default path to
    // cookies sent without one.
    QList<QNetworkCookie> cookies = cookieList;
    for (QNetworkCookie& cookie : cookies)
        if (cookie.path().isEmpty())
            cookie.setPath(defaultPath(url));
    return QNetworkCookieJar::setCookiesFromUrl(cookies, url);
}

bool HTTPCookieStorage::insertCookie(const QNetworkCookie& cookie) {
    ChangeScope change(*this);
    return QNetworkCookieJar::insertCookie(cookie);
}

bool HTTPCookieStorage::updateCookie(const QNetworkCookie& cookie) {
    ChangeScope change(*this);
    return QNetworkCookieJar::updateCookie(cookie);
}

void HTTPCookieStorage::setPersistence(std::unique_ptr<HTTPCookiePersistence> persistence,
                                       PersistenceBounds bounds) {
    // Replacing an earlier worker runs that worker's destructor, which waits within its flush
    // bound. loading_ holds back saves until the kept list arrives, and the callback runs queued
    // on this object's thread.
    persistence_ = std::make_unique<PersistenceWorker>(std::move(persistence), this);
    persistence_->flushBound = bounds.flush;
    loading_ = true;
    settled_ = false;
    persistence_->load([this](QList<HTTPCookie> kept) { addKeptCookies(std::move(kept)); });
    // If the load is late, settle() still releases waiters once bounds.load passes; loading_ stays
    // set until the load does arrive.
    loadBound_.start(bounds.load);
}

void HTTPCookieStorage::addKeptCookies(QList<HTTPCookie> kept) {
    ChangeScope change(*this);
    loading_ = false;
    // saved_ becomes the baseline, so the scope's save writes only if merging changed something.
    saved_ = unexpired(std::move(kept));
    saved_.removeIf([](const HTTPCookie& cookie) { return cookie.isSessionCookie(); });
    const QList<HTTPCookie> held = allCookies();
    const auto isIn = [](const QList<HTTPCookie>& list, const HTTPCookie& cookie) {
        return std::any_of(list.cbegin(), list.cend(), [&](const HTTPCookie& c) { return c.hasSameIdentifier(cookie); });
    };
    // A cookie set during the load, with the same identifier, wins over the kept one. The base
    // insertCookie is called directly, bypassing this class's override.
    for (const HTTPCookie& each : std::as_const(saved_))
        if (!isIn(held, each) && !isIn(deletedWhileLoading_, each))
            QNetworkCookieJar::insertCookie(each);
    deletedWhileLoading_.clear();
    settle();
}

// Reached from whichever comes first, the load's end or the load bound. keptCookiesSettled is
// emitted only once.
void HTTPCookieStorage::settle() {
    loadBound_.stop();
    if (settled_)
        return;
    settled_ = true;
    Q_EMIT keptCookiesSettled();
}

QCoro::Task<void> HTTPCookieStorage::keptCookiesReady() {
    // Already settled returns at once; otherwise the coroutine waits, queued, for the emission.
    if (!settled_)
        co_await NextEmission{this, &HTTPCookieStorage::keptCookiesSettled};
}

bool HTTPCookieStorage::waitForPersistence(std::chrono::milliseconds bound) {
    // With no persistence there is nothing to wait for, so the result is true.
    return !persistence_ || persistence_->waitUntilIdle(bound);
}

void HTTPCookieStorage::savePersistentCookies() {
    // While loading, changes wait: the load's end saves what they made of the kept list.
    if (!persistence_ || loading_)
        return;
    // Expired and session cookies are left out. An unchanged list, compared with saved_, skips the
    // write.
    QList<HTTPCookie> persistent = cookies();
    persistent.removeIf([](const HTTPCookie& cookie) { return cookie.isSessionCookie(); });
    if (persistent == saved_)
        return;
    persistence_->save(persistent);
    saved_ = std::move(persistent);
}

} // namespace os
