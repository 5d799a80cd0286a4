#include "servicefixture.h"

TEST_F(ServiceTest, SignInSetsAPersistentHttpOnlySessionCookie) {
    const PlainReply reply = post(u"api/login"_s, dump({{"email", demo.email.toStdString()},
                                                        {"password", demo.password.toStdString()}}));
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    // The whole answer is compared, so the user object must carry exactly these five members and
    // nothing more.
    EXPECT_EQ(json(reply), (Json{{"ok", true},
                                 {"user",
                                  {{"email", "demo@tallyworth.test"},
                                   {"name", "Dana Demo"},
                                   {"org", "Tallyworth Demo"},
                                   {"role", "Engineer"},
                                   {"is_manager", false}}}}));
    const QByteArray cookie = reply.header("Set-Cookie");
    EXPECT_TRUE(cookie.startsWith("tw_session=")) << cookie.toStdString();
    EXPECT_TRUE(cookie.contains("; HttpOnly"));
    EXPECT_TRUE(cookie.contains("; Max-Age=2592000"));
    EXPECT_TRUE(cookie.contains("; Expires="));
    EXPECT_TRUE(cookie.contains("; Path=/"));
    EXPECT_EQ(reply.header("Content-Type"), "application/json");

    // Every sign-in gets its own random token.
    EXPECT_NE(server.signIn(demo), server.signIn(demo));
}

TEST_F(ServiceTest, SignedInCallsNeedAValidSession) {
    const QByteArray cookie = server.signIn(demo);
    const PlainReply me = get(u"api/me"_s, cookie);
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(json(me)["user"]["email"], "demo@tallyworth.test");
    EXPECT_EQ(json(get(u"api/me"_s, server.signIn(other)))["user"]["is_manager"], true);

    // The refused cookies are: none at all, an empty token, an unknown token, and the real token
    // under another name. mid(11) skips the 11 characters of "tw_session=".
    const QList<QByteArray> refused = {{}, "tw_session=", "tw_session=forged-token", "other=" + cookie.mid(11)};
    for (const QString& path : {u"api/me"_s, u"api/projects"_s, u"api/attendance/today"_s}) {
        for (const QByteArray& bad : refused) {
            const PlainReply reply = get(path, bad);
            EXPECT_EQ(reply.status, 401) << path.toStdString() << " with " << bad.toStdString();
            EXPECT_EQ(error(reply), "Not signed in.");
        }
    }
    // Posting endpoints check the session before the body, since "{}" would otherwise be answered
    // with 400 or 409.
    for (const QString& path :
         {u"api/attendance/clock-in"_s, u"api/attendance/clock-out"_s, u"api/attendance/punch-batch"_s})
        EXPECT_EQ(post(path, "{}").status, 401) << path.toStdString();
    // Among other cookies.
    EXPECT_EQ(get(u"api/me"_s, "theme=dark; " + cookie + "; lang=en").status, 200);
}

// Every bad-credential case gets the same 401 and text and sets no cookie, so the answer does not
// show whether the e-mail exists.
TEST_F(ServiceTest, WrongCredentialsAreRefusedAlike) {
    struct Case {
        const char* what;
        QString email;
        QString password;
    };
    // A leading blank in the e-mail is not trimmed away, and an empty password fails just like a
    // wrong one.
    const std::vector<Case> cases = {
        {"wrong password", demo.email, demo.password + u"x"_s},
        {"another user's password", demo.email, other.password},
        {"unknown e-mail", u"nobody@tallyworth.test"_s, demo.password},
        {"e-mail with blanks", u" "_s + demo.email, demo.password},
        {"empty password", demo.email, QString()},
    };
    for (const Case& c : cases) {
        const PlainReply reply = post(u"api/login"_s, dump({{"email", c.email.toStdString()},
                                                            {"password", c.password.toStdString()}}));
        EXPECT_EQ(reply.status, 401) << c.what;
        EXPECT_EQ(error(reply), "Wrong e-mail or password.") << c.what;
        EXPECT_TRUE(reply.header("Set-Cookie").isEmpty()) << c.what;
    }
    // E-mails match without regard to case.
    EXPECT_EQ(post(u"api/login"_s, dump({{"email", "DEMO@TallyWorth.test"}, {"password", demo.password.toStdString()}}))
                  .status,
              200);
}

// Covers a body that does not parse, a body that is not an object, and each field of the wrong
// type; a missing password gets the password message.
TEST_F(ServiceTest, MalformedSignInIsABadRequest) {
    const std::vector<std::pair<QByteArray, std::string>> cases = {
        {"", "The body is not valid JSON."},
        {"{\"email\":", "The body is not valid JSON."},
        {"[\"a\",\"b\"]", "The body must be a JSON object."},
        {R"({"email":"a@b.c"})", "\"password\" must be a string."},
        {R"({"email":null,"password":"x"})", "\"email\" must be a string."},
        {R"({"email":42,"password":"x"})", "\"email\" must be a string."},
        {R"({"email":"a@b.c","password":["x"]})", "\"password\" must be a string."},
    };
    for (const auto& [body, message] : cases) {
        const PlainReply reply = post(u"api/login"_s, body);
        EXPECT_EQ(reply.status, 400) << body.toStdString();
        EXPECT_EQ(error(reply), message) << body.toStdString();
    }
}

// Sign-out ends only the session whose cookie was sent and clears the cookie with Max-Age=0. It
// also succeeds without any session.
TEST_F(ServiceTest, SignOutEndsTheSessionAndClearsTheCookie) {
    const QByteArray cookie = server.signIn(demo);
    // A second session of the same user, to show that sign-out does not end them all.
    const QByteArray kept = server.signIn(demo);
    const PlainReply reply = post(u"api/logout"_s, {}, cookie);
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.header("Set-Cookie").startsWith("tw_session=; Max-Age=0"));
    EXPECT_EQ(get(u"api/me"_s, cookie).status, 401);
    EXPECT_EQ(get(u"api/me"_s, kept).status, 200) << "another session of the same user stays";
    EXPECT_EQ(post(u"api/logout"_s, {}, cookie).status, 200) << "signing out twice is no error";
    EXPECT_EQ(post(u"api/logout"_s, {}).status, 200);
}

TEST_F(ServiceTest, UnknownPathsAndMethods) {
    const PlainReply missing = get(u"api/nothing"_s);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(error(missing), "Not found.");
    const PlainReply wrongMethod = get(u"api/login"_s);
    EXPECT_EQ(wrongMethod.status, 405);
    // A 405 names the allowed method in Allow; api/login takes only POST.
    EXPECT_EQ(wrongMethod.header("Allow"), "POST");
    EXPECT_EQ(post(u"api/me"_s, {}, server.signIn(demo)).status, 405);
}
