#include "sessionfixture.h"

#include <QDateTime>

using namespace Qt::Literals::StringLiterals;
using os::HTTPCookie;
using wxtest::RecordedRequest;
using wxtest::ScriptedReply;

namespace {

// Keeps what it is given, as a secret store would, and counts the saves.
class MemoryPersistence : public os::HTTPCookiePersistence {
public:
    explicit MemoryPersistence(std::shared_ptr<QList<HTTPCookie>> kept) : kept_(std::move(kept)) {}
    QList<HTTPCookie> loadAll() override { return *kept_; }
    void saveAll(const QList<HTTPCookie>& cookies) override {
        *kept_ = cookies;
        saves.push_back(cookies);
    }
    QList<QList<HTTPCookie>> saves;

private:
    std::shared_ptr<QList<HTTPCookie>> kept_;
};

QStringList names(const QList<HTTPCookie>& cookies) {
    QStringList result;
    for (const HTTPCookie& cookie : cookies)
        result.push_back(QString::fromLatin1(cookie.name()));
    result.sort();
    return result;
}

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
        server.setScript([setCookies, path](const RecordedRequest& r) {
            return r.target == path ? ScriptedReply{200, setCookies, {}} : ScriptedReply{};
        });
        load(request(QString::fromLatin1(path)));
        server.setScript({});
    }
    std::optional<QByteArray> cookieHeaderSentTo(const QString& path) {
        load(request(path));
        return server.requests().back().header("Cookie");
    }
};

} // namespace

TEST_F(CookieStorageTest, CookiesSetByTheServerAreHeldAndSentBack) {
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
    EXPECT_TRUE(cookies.deleteCookie(sid));
    EXPECT_FALSE(cookies.deleteCookie(sid));
    EXPECT_EQ(names(cookies.cookies()), QStringList{u"theme"_s});
    EXPECT_EQ(cookieHeaderSentTo(u"/me"_s), "theme=dark");
}

TEST_F(CookieStorageTest, AnExpiringCookieFromTheServerRemovesTheHeldOne) {
    setCookies("/login", {{"Set-Cookie", "sid=abc; Max-Age=3600"}});
    setCookies("/logout", {{"Set-Cookie", "sid=; Max-Age=0"}});
    EXPECT_TRUE(cookies.cookies().isEmpty());
    EXPECT_EQ(cookieHeaderSentTo(u"/me"_s), std::nullopt);
}

TEST_F(CookieStorageTest, OnlyPersistentCookiesAreSavedAndTheySurviveARestart) {
    auto kept = std::make_shared<QList<HTTPCookie>>();
    auto persistence = std::make_unique<MemoryPersistence>(kept);
    MemoryPersistence& saved = *persistence;
    cookies.setPersistence(std::move(persistence));

    setCookies("/login", {{"Set-Cookie", "sid=abc"}, {"Set-Cookie", "remember=1; Max-Age=3600"}});
    EXPECT_EQ(names(*kept), QStringList{u"remember"_s});
    for (const auto& save : saved.saves)
        EXPECT_FALSE(names(save).contains(u"sid"_s));

    // The next run of the program.
    os::HTTPCookieStorage restarted;
    restarted.setPersistence(std::make_unique<MemoryPersistence>(kept));
    EXPECT_EQ(names(restarted.cookies()), QStringList{u"remember"_s});
    EXPECT_EQ(names(restarted.cookiesForUrl(server.url(u"/me"_s))), QStringList{u"remember"_s});
}

TEST_F(CookieStorageTest, EveryChangeOfPersistentCookiesIsSavedOnceAndWhole) {
    auto kept = std::make_shared<QList<HTTPCookie>>();
    auto persistence = std::make_unique<MemoryPersistence>(kept);
    MemoryPersistence& saved = *persistence;
    cookies.setPersistence(std::move(persistence));
    EXPECT_TRUE(saved.saves.isEmpty()); // nothing changed

    setCookies("/login", {{"Set-Cookie", "remember=1; Max-Age=3600"}});
    setCookies("/login", {{"Set-Cookie", "remember=2; Max-Age=3600"}});
    ASSERT_EQ(saved.saves.size(), 2);
    // Replacing deletes first: that intermediate state is never written.
    EXPECT_EQ(saved.saves.at(1).at(0).value(), "2");

    setCookies("/login", {{"Set-Cookie", "sid=abc"}});
    EXPECT_EQ(saved.saves.size(), 2); // a session cookie changes nothing kept

    cookies.deleteCookie(kept->at(0));
    ASSERT_EQ(saved.saves.size(), 3);
    EXPECT_TRUE(kept->isEmpty());
}

TEST_F(CookieStorageTest, LoadingKeepsHeldCookiesAndDropsExpiredOnes) {
    const QDateTime tomorrow = QDateTime::currentDateTimeUtc().addDays(1);
    setCookies("/login", {{"Set-Cookie", "remember=fresh; Max-Age=3600"}});
    auto kept = std::make_shared<QList<HTTPCookie>>(QList<HTTPCookie>{
        cookie("remember", "stale", u"127.0.0.1"_s, tomorrow),
        cookie("old", "1", u"127.0.0.1"_s, QDateTime::currentDateTimeUtc().addDays(-1)),
        cookie("other", "1", u"127.0.0.1"_s, tomorrow),
    });
    cookies.setPersistence(std::make_unique<MemoryPersistence>(kept));

    EXPECT_EQ(names(cookies.cookies()), (QStringList{u"other"_s, u"remember"_s}));
    for (const HTTPCookie& c : cookies.cookies())
        EXPECT_EQ(c.value(), c.name() == "remember" ? "fresh" : "1");
    EXPECT_EQ(names(*kept), (QStringList{u"other"_s, u"remember"_s}));
}

TEST(HTTPCookieStorageShared, IsOneStore) {
    EXPECT_EQ(&os::HTTPCookieStorage::shared(), &os::HTTPCookieStorage::shared());
}
