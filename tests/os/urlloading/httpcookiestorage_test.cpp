/*
 * Exercises os::HTTPCookieStorage: which cookies it holds from Set-Cookie fields, which it sends
 * back by path, domain and scheme, and how deletion and expiry remove them. MemoryPersistence
 * stands in for the secret store; its state lives in a Shared object that the test keeps, so saves
 * can be read after the store or its persistence is gone. A gate in Shared holds every loadAll and
 * saveAll call. The tests use it to check that requests wait for the kept cookies without blocking
 * the event loop, that the waits are bounded, and that the store's end still writes the last
 * change.
 */
#include "sessionfixture.h"

#include <QDateTime>

#include <condition_variable>
#include <latch>
#include <mutex>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using os::HTTPCookie;
using wxtest::RecordedRequest;
using wxtest::ScriptedReply;

namespace {

// Keeps what it is given, as a secret store would, and counts the saves. The store calls
// it on a thread of its own; a closed gate holds every call, as a hung keychain would.
class MemoryPersistence : public os::HTTPCookiePersistence {
public:
    // Shared outlives the persistence object because the test holds its own shared_ptr to it; kept
    // is the current saved set and saves is the full history, one entry per saveAll.
    struct Shared {
        std::mutex mutex;
        std::condition_variable opened;
        bool gateOpen = true;
        int callsStarted = 0;
        QList<HTTPCookie> kept;
        QList<QList<HTTPCookie>> saves;

        // notify_all wakes every call held in pass, and each one rechecks gateOpen under the
        // mutex.
        void setGate(bool open) {
            const std::scoped_lock lock(mutex);
            gateOpen = open;
            opened.notify_all();
        }
        // This counts calls that have entered pass, including calls still held at a closed gate,
        // so a test can tell that a load has begun.
        int started() {
            const std::scoped_lock lock(mutex);
            return callsStarted;
        }
    };

    explicit MemoryPersistence(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    QList<HTTPCookie> loadAll() override {
        std::unique_lock lock = pass();
        return shared_->kept;
    }
    // Each save replaces kept with the whole list and also appends it to saves, so a test can
    // check every intermediate write as well as the last one.
    void saveAll(const QList<HTTPCookie>& cookies) override {
        std::unique_lock lock = pass();
        shared_->kept = cookies;
        shared_->saves.push_back(cookies);
    }

private:
    // The call is counted before it waits, so started() sees a held call. The lock is returned
    // still held, so the caller's body runs under the same mutex that guarded the wait.
    std::unique_lock<std::mutex> pass() {
        std::unique_lock lock(shared_->mutex);
        ++shared_->callsStarted;
        shared_->opened.wait(lock, [&] { return shared_->gateOpen; });
        return lock;
    }
    std::shared_ptr<Shared> shared_;
};

// The names are sorted so that comparisons do not depend on the order in which the store returns
// its cookies.
QStringList names(const QList<HTTPCookie>& cookies) {
    QStringList result;
    for (const HTTPCookie& cookie : cookies)
        result.push_back(QString::fromLatin1(cookie.name()));
    result.sort();
    return result;
}

// The path is always "/"; an expiration date is set only when one is given.
HTTPCookie cookie(const QByteArray& name, const QByteArray& value, const QString& domain,
                  std::optional<QDateTime> expires = std::nullopt) {
    HTTPCookie c(name, value);
    c.setDomain(domain);
    c.setPath(u"/"_s);
    if (expires)
        c.setExpirationDate(*expires);
    return c;
}

class CookieStorageTest : public SessionFixture {
protected:
    // Loads path from a server that answers it with the given Set-Cookie fields.
    void setCookies(const QByteArray& path, wxtest::HeaderList setCookies) {
        // Only the given path gets the Set-Cookie fields and every other target gets a default
        // reply; the script is cleared afterwards so later loads do not pick up the fields.
        server.setScript([setCookies, path](const RecordedRequest& r) {
            return r.target == path ? ScriptedReply{200, setCookies, {}} : ScriptedReply{};
        });
        load(request(QString::fromLatin1(path)));
        server.setScript({});
    }
    // This returns the Cookie header of the request the load just sent, or nullopt when no Cookie
    // field was sent.
    std::optional<QByteArray> cookieHeaderSentTo(const QString& path) {
        load(request(path));
        return server.requests().back().header("Cookie");
    }
};

} // namespace

TEST_F(CookieStorageTest, CookiesSetByTheServerAreHeldAndSentBack) {
    // The sid cookie has no Max-Age and remember has one, which is why the loop below expects only
    // sid to be a session cookie.
    setCookies("/api/login", {{"Set-Cookie", "sid=abc; HttpOnly"}, {"Set-Cookie", "remember=1; Max-Age=3600"}});

    const auto held = cookies.cookies();
    ASSERT_EQ(names(held), (QStringList{u"remember"_s, u"sid"_s}));
    for (const HTTPCookie& c : held) {
        EXPECT_EQ(c.domain(), u"127.0.0.1"_s); // host-only
        EXPECT_EQ(c.isSessionCookie(), c.name() == "sid");
    }
    const auto sent = cookieHeaderSentTo(u"/api/me"_s);
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->contains("sid=abc"));
    EXPECT_TRUE(sent->contains("remember=1"));
}

TEST_F(CookieStorageTest, ACookieGoesOnlyToPathsUnderItsPath) {
    // Without Path a cookie belongs to the directory of the URL that set it: /api.
    setCookies("/api/login", {{"Set-Cookie", "dir=1"}, {"Set-Cookie", "admin=1; Path=/admin"}});
    // Each case is a path and the Cookie header expected there: "/apix" shares the string prefix
    // "/api" but is not under it, so it gets nothing.
    struct Case {
        QString path;
        std::optional<QByteArray> cookie;
    };
    const QList<Case> cases = {
        {u"/api"_s, "dir=1"},   {u"/api/me"_s, "dir=1"}, {u"/api/a/b"_s, "dir=1"},
        {u"/"_s, std::nullopt}, {u"/apix"_s, std::nullopt}, {u"/other/api"_s, std::nullopt},
        {u"/admin/users"_s, "admin=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cookieHeaderSentTo(c.path), c.cookie) << c.path.toStdString();
}

TEST_F(CookieStorageTest, ACookieGoesOnlyToItsDomainOverItsScheme) {
    const QUrl setter(u"https://www.example.com/login"_s);
    cookies.setCookiesFromUrl(HTTPCookie::parseCookies("host=1\nwide=1; Domain=example.com\n"
                                                       "secure=1; Secure\nforeign=1; Domain=other.com"),
                              setter);
    struct Case {
        const char* url;
        QStringList sent;
    };
    const QList<Case> cases = {
        {"https://www.example.com/", {u"host"_s, u"secure"_s, u"wide"_s}},
        {"http://www.example.com/", {u"host"_s, u"wide"_s}},
        {"https://api.example.com/", {u"wide"_s}},
        {"https://example.com/", {u"wide"_s}},
        {"https://example.org/", {}},
        {"https://other.com/", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(cookies.cookiesForUrl(QUrl(QString::fromLatin1(c.url)))), c.sent) << c.url;
}

TEST_F(CookieStorageTest, ADeletedCookieIsNoLongerHeldOrSent) {
    setCookies("/login", {{"Set-Cookie", "sid=abc"}, {"Set-Cookie", "theme=dark"}});
    const HTTPCookie sid = cookies.cookies().at(names(cookies.cookies()).indexOf(u"sid"_s));
    // The first delete reports true; the second finds nothing and reports false.
    EXPECT_TRUE(cookies.deleteCookie(sid));
    EXPECT_FALSE(cookies.deleteCookie(sid));
    EXPECT_EQ(names(cookies.cookies()), QStringList{u"theme"_s});
    EXPECT_EQ(cookieHeaderSentTo(u"/me"_s), "theme=dark");
}

TEST_F(CookieStorageTest, AnExpiringCookieFromTheServerRemovesTheHeldOne) {
    setCookies("/login", {{"Set-Cookie", "sid=abc; Max-Age=3600"}});
    // Max-Age=0 on the same name removes the held cookie, so the next request carries no Cookie
    // field.
    setCookies("/logout", {{"Set-Cookie", "sid=; Max-Age=0"}});
    EXPECT_TRUE(cookies.cookies().isEmpty());
    EXPECT_EQ(cookieHeaderSentTo(u"/me"_s), std::nullopt);
}

TEST_F(CookieStorageTest, OnlyPersistentCookiesAreSavedAndTheySurviveARestart) {
    auto persisted = std::make_shared<MemoryPersistence::Shared>();
    cookies.setPersistence(std::make_unique<MemoryPersistence>(persisted));

    setCookies("/login", {{"Set-Cookie", "sid=abc"}, {"Set-Cookie", "remember=1; Max-Age=3600"}});
    // waitForPersistence returns true once the pending saves are written within the bound.
    ASSERT_TRUE(cookies.waitForPersistence(std::chrono::seconds(10)));
    EXPECT_EQ(names(persisted->kept), QStringList{u"remember"_s});
    // Every save is checked, not only the last, so the session cookie must never have been written
    // even briefly.
    for (const auto& save : persisted->saves)
        EXPECT_FALSE(names(save).contains(u"sid"_s));

    // The next run of the program.
    os::HTTPCookieStorage restarted;
    restarted.setPersistence(std::make_unique<MemoryPersistence>(persisted));
    wxtest::run(restarted.keptCookiesReady());
    EXPECT_EQ(names(restarted.cookies()), QStringList{u"remember"_s});
    EXPECT_EQ(names(restarted.cookiesForUrl(server.url(u"/me"_s))), QStringList{u"remember"_s});
}

TEST_F(CookieStorageTest, EveryChangeOfPersistentCookiesIsSavedOnceAndWhole) {
    auto persisted = std::make_shared<MemoryPersistence::Shared>();
    cookies.setPersistence(std::make_unique<MemoryPersistence>(persisted));
    // The lambda waits for pending saves, then returns a copy of the whole save history.
    const auto saves = [&] {
        EXPECT_TRUE(cookies.waitForPersistence(std::chrono::seconds(10)));
        return persisted->saves;
    };
    wxtest::run(cookies.keptCookiesReady());
    // Loading the kept cookies on its own writes nothing.
    EXPECT_TRUE(saves().isEmpty()); // nothing changed

    setCookies("/login", {{"Set-Cookie", "remember=1; Max-Age=3600"}});
    ASSERT_EQ(saves().size(), 1);
    setCookies("/login", {{"Set-Cookie", "remember=2; Max-Age=3600"}});
    ASSERT_EQ(saves().size(), 2);
    // Replacing deletes first: that intermediate state is never written.
    EXPECT_EQ(saves().at(1).at(0).value(), "2");

    setCookies("/login", {{"Set-Cookie", "sid=abc"}});
    EXPECT_EQ(saves().size(), 2); // a session cookie changes nothing kept

    // Deleting the only persistent cookie writes a third save, which holds an empty list.
    cookies.deleteCookie(persisted->kept.at(0));
    ASSERT_EQ(saves().size(), 3);
    EXPECT_TRUE(persisted->kept.isEmpty());
}

TEST_F(CookieStorageTest, LoadingKeepsHeldCookiesAndDropsExpiredOnes) {
    const QDateTime tomorrow = QDateTime::currentDateTimeUtc().addDays(1);
    setCookies("/login", {{"Set-Cookie", "remember=fresh; Max-Age=3600"}});
    auto persisted = std::make_shared<MemoryPersistence::Shared>();
    // The held remember=fresh must win over the loaded stale one, the cookie that expired
    // yesterday must be dropped, and other must be merged in; the merged set is then saved back.
    persisted->kept = {
        cookie("remember", "stale", u"127.0.0.1"_s, tomorrow),
        cookie("old", "1", u"127.0.0.1"_s, QDateTime::currentDateTimeUtc().addDays(-1)),
        cookie("other", "1", u"127.0.0.1"_s, tomorrow),
    };
    cookies.setPersistence(std::make_unique<MemoryPersistence>(persisted));
    wxtest::run(cookies.keptCookiesReady());

    EXPECT_EQ(names(cookies.cookies()), (QStringList{u"other"_s, u"remember"_s}));
    for (const HTTPCookie& c : cookies.cookies())
        EXPECT_EQ(c.value(), c.name() == "remember" ? "fresh" : "1");
    ASSERT_TRUE(cookies.waitForPersistence(std::chrono::seconds(10)));
    EXPECT_EQ(names(persisted->kept), (QStringList{u"other"_s, u"remember"_s}));
}

// A slow keychain holds neither the caller nor its event loop: the first request waits
// for the kept cookies, and changes made meanwhile are merged and saved once they came.
TEST_F(CookieStorageTest, RequestsWaitForTheKeptCookiesWithoutBlockingTheThread) {
    const QDateTime tomorrow = QDateTime::currentDateTimeUtc().addDays(1);
    auto persisted = std::make_shared<MemoryPersistence::Shared>();
    persisted->kept = {cookie("remember", "1", u"127.0.0.1"_s, tomorrow),
                       cookie("deletedMeanwhile", "1", u"127.0.0.1"_s, tomorrow),
                       cookie("replacedMeanwhile", "old", u"127.0.0.1"_s, tomorrow)};
    // The gate is closed before persistence is set, so the initial load is held; waiting until
    // started() is 1 makes sure the load has begun before the changes below.
    persisted->setGate(false);
    cookies.setPersistence(std::make_unique<MemoryPersistence>(persisted));
    ASSERT_TRUE(wxtest::waitUntil([&] { return persisted->started() == 1; }));

    cookies.deleteCookie(cookie("deletedMeanwhile", "1", u"127.0.0.1"_s, tomorrow));
    cookies.insertCookie(cookie("replacedMeanwhile", "new", u"127.0.0.1"_s, tomorrow));
    auto loading = session.data(request(u"/me"_s));
    int turns = 0;
    // For 100 ms no request may reach the server while the load is held. turns counts how often
    // the predicate was polled, and more than one poll shows that the event loop kept running.
    EXPECT_FALSE(wxtest::waitUntil([&] { return ++turns > 0 && !server.requests().isEmpty(); },
                                   std::chrono::milliseconds(100)));
    EXPECT_GT(turns, 1) << "the event loop stood still";

    // Opening the gate lets the held load finish; the request then carries the loaded cookies
    // merged with the changes made while it waited.
    persisted->setGate(true);
    wxtest::run(std::move(loading));
    ASSERT_EQ(server.requests().size(), 1);
    const QByteArray sent = server.requests().back().header("Cookie").value_or(QByteArray());
    EXPECT_TRUE(sent.contains("remember=1")) << sent.toStdString();
    EXPECT_TRUE(sent.contains("replacedMeanwhile=new")) << sent.toStdString();
    EXPECT_FALSE(sent.contains("deletedMeanwhile")) << sent.toStdString();
    ASSERT_TRUE(cookies.waitForPersistence(std::chrono::seconds(10)));
    EXPECT_EQ(names(persisted->kept), (QStringList{u"remember"_s, u"replacedMeanwhile"_s}));
}

// A keychain that never answers: requests go without the kept cookies after the load
// bound, and the store's end gives up after the flush bound instead of hanging.
TEST_F(CookieStorageTest, AHungKeychainDelaysRequestsAndTheEndOnlyUpToTheBounds) {
    auto persisted = std::make_shared<MemoryPersistence::Shared>();
    persisted->kept = {cookie("remember", "1", u"127.0.0.1"_s, QDateTime::currentDateTimeUtc().addDays(1))};
    persisted->setGate(false);
    {
        os::HTTPCookieStorage hung;
        os::URLSession hungSession(hung);
        // Both bounds are set to 50 ms, so the request below goes out without the kept cookies and
        // the store's end gives up quickly.
        hung.setPersistence(std::make_unique<MemoryPersistence>(persisted),
                            {std::chrono::milliseconds(50), std::chrono::milliseconds(50)});
        os::URLRequest me = request(u"/me"_s);
        wxtest::run(hungSession.data(me));
        EXPECT_EQ(server.requests().back().header("Cookie"), std::nullopt);
        // The load is still held, so no flush can complete within 10 ms.
        EXPECT_FALSE(hung.waitForPersistence(std::chrono::milliseconds(10)));
    }
    // The call left behind ends when the keychain answers, and reports to nobody.
    persisted->setGate(true);
}

// Quitting right after a sign-in: the store's end waits for the last save.
TEST_F(CookieStorageTest, TheLastChangeIsSavedWhenTheStoreEndsRightAfterIt) {
    // Says when its end begins, before the store's own end waits for the saves.
    class EndingStorage : public os::HTTPCookieStorage {
    public:
        // A derived destructor runs before the base one, so the latch is counted down before the
        // store's own end starts waiting for saves.
        explicit EndingStorage(std::latch& ending) : ending_(ending) {}
        ~EndingStorage() override { ending_.count_down(); }

    private:
        std::latch& ending_;
    };
    auto persisted = std::make_shared<MemoryPersistence::Shared>();
    std::latch ending(1);
    // Opened from another thread once the end has begun, so the end has to wait for it.
    std::thread opener([&] {
        ending.wait();
        persisted->setGate(true);
    });
    {
        EndingStorage quitting(ending);
        quitting.setPersistence(std::make_unique<MemoryPersistence>(persisted));
        // The gate is closed only after the load has finished, so the five inserts below queue
        // saves behind it.
        wxtest::run(quitting.keptCookiesReady());
        persisted->setGate(false);
        // Each insert replaces the remember cookie with the next value, from 1 to 5.
        for (int i = 1; i <= 5; ++i)
            quitting.insertCookie(cookie("remember", QByteArray::number(i), u"a.test"_s,
                                         QDateTime::currentDateTimeUtc().addDays(1)));
    }
    // The join comes after the scope, so the store's destruction, and with it the last save, has
    // completed.
    opener.join();
    const std::scoped_lock lock(persisted->mutex);
    // Only the final value 5 may remain kept, so an earlier save must never overwrite a later one.
    ASSERT_EQ(persisted->kept.size(), 1);
    EXPECT_EQ(persisted->kept.at(0).value(), "5");
    // Saves that had not begun were replaced by the later ones: never older over newer.
    for (qsizetype i = 1; i < persisted->saves.size(); ++i)
        EXPECT_LT(persisted->saves.at(i - 1).at(0).value().toInt(), persisted->saves.at(i).at(0).value().toInt());
}

// shared() returns the same object on every call.
TEST(HTTPCookieStorageShared, IsOneStore) {
    EXPECT_EQ(&os::HTTPCookieStorage::shared(), &os::HTTPCookieStorage::shared());
}
