/*
 * Drives a web authentication session end to end without a real browser. The fixture's opener
 * lambda records each URL the session asks to open and reports success or failure, and callback
 * URLs are pushed straight into the hand-off, as a second app instance would push them. Each test
 * starts a session and then ends it through a callback URL, the sheet's button or close, cancel(),
 * a bad anchor or release. It then checks the completion count, URL and error. Waits spin the
 * event loop because the session reports on a later turn.
 */
#include "os/webauth/aswebauthenticationsession.h"
#include "wxtest/async.h"
#include "wxtest/isolateddesktop.h"
#include "wxtest/signinsheet.h"

#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using os::ASWebAuthenticationSession;
using os::ASWebAuthenticationSessionError;

namespace {

// Hands out whatever anchor the test sets.
class Provider : public os::ASWebAuthenticationPresentationContextProviding {
public:
    // The default anchor owns a fresh window that is never shown; tests that expect a sheet with
    // no parent rely on this.
    std::function<os::ASPresentationAnchor()> anchor = [] { return os::ASPresentationAnchor(std::make_unique<QWindow>()); };
    os::ASPresentationAnchor presentationAnchor(const ASWebAuthenticationSession&) override { return anchor(); }
};

// Counts completion calls so tests can assert the handler ran exactly once, not merely that it
// ran.
struct Completion {
    int calls = 0;
    std::optional<QUrl> url;
    std::optional<ASWebAuthenticationSessionError> error;
};

const QUrl authorizeURL(u"https://auth.example.com/authorize?client_id=c"_s);
const QString scheme = u"x-wexfield-test"_s;

} // namespace

class WebAuthenticationSessionTest : public ::testing::Test {
protected:
    // Declared before handoff because members are built in declaration order and the hand-off's
    // socket name lies inside this desktop's run folder.
    wxtest::IsolatedDesktop desktop;
    os::URLHandoff handoff{desktop.handoffServerName()};
    Provider provider;
    QList<std::pair<QUrl, bool>> opened;
    bool browserOpens = true;
    Completion completion;

    // The opener records each URL with its ephemeral flag and returns browserOpens, so a test can
    // make the browser launch fail. The completion handler overwrites url and error on every call.
    std::unique_ptr<ASWebAuthenticationSession> makeSession(QUrl url = authorizeURL, QString callbackScheme = scheme) {
        os::WebAuthenticationEnvironment environment{
            [this](const QUrl& opening, bool ephemeral) {
                opened.append({opening, ephemeral});
                return browserOpens;
            },
            &handoff, wxtest::IsolatedDesktop::forwarder(handoff.serverName())};
        auto session = std::make_unique<ASWebAuthenticationSession>(
            std::move(url), std::move(callbackScheme),
            [this](std::optional<QUrl> callbackURL, std::optional<ASWebAuthenticationSessionError> error) {
                ++completion.calls;
                completion.url = std::move(callbackURL);
                completion.error = std::move(error);
            },
            std::move(environment));
        session->setPresentationContextProvider(&provider);
        return session;
    }

    void expectCancelled() {
        ASSERT_TRUE(wxtest::waitUntil([&] { return completion.calls > 0; }));
        EXPECT_EQ(completion.calls, 1);
        EXPECT_FALSE(completion.url);
        ASSERT_TRUE(completion.error);
        EXPECT_EQ(completion.error->code, ASWebAuthenticationSessionError::Code::canceledLogin);
    }
};

TEST_F(WebAuthenticationSessionTest, EndsAtTheFirstURLOfTheCallbackScheme) {
    const auto session = makeSession();
    session->setPrefersEphemeralWebBrowserSession(true);
    ASSERT_TRUE(session->start());
    EXPECT_EQ(opened, (QList<std::pair<QUrl, bool>>{{authorizeURL, true}}));
    ASSERT_TRUE(wxtest::visibleSignInSheet());
    EXPECT_EQ(wxtest::visibleSignInSheet()->rootObject()->findChild<QObject*>(u"title"_s)->property("text"),
              u"Continue in your browser"_s);

    // A web URL whose path mentions the scheme does not end the session, and neither does a scheme
    // that merely starts with it. The whole scheme must match, ignoring case, so the third URL is
    // taken and the fourth, arriving after it, is dropped.
    handoff.deliver(QUrl(u"https://auth.example.com/x-wexfield-test"_s));
    handoff.deliver(QUrl(u"x-wexfield-testing://cb"_s));
    const QUrl callback(u"X-Wexfield-Test://oauth/callback?code=1&state=s"_s);
    handoff.deliver(callback);
    handoff.deliver(QUrl(u"x-wexfield-test://later"_s));
    EXPECT_EQ(completion.calls, 0) << "the URL is taken on a later turn of the event loop";
    ASSERT_TRUE(wxtest::waitUntil([&] { return completion.calls > 0; }));
    EXPECT_TRUE(wxtest::waitUntil([&] { return !wxtest::visibleSignInSheet(); }));
    EXPECT_EQ(completion.calls, 1);
    EXPECT_EQ(completion.url, callback);
    EXPECT_FALSE(completion.error);
}

TEST_F(WebAuthenticationSessionTest, TheSheetsCancelButtonEndsWithCanceledLogin) {
    const auto session = makeSession();
    ASSERT_TRUE(session->start());
    ASSERT_TRUE(wxtest::clickItem(wxtest::visibleSignInSheet(), u"cancelButton"_s));
    expectCancelled();
    EXPECT_FALSE(wxtest::visibleSignInSheet());
    // A URL that arrives after the cancel must not produce a second completion.
    handoff.deliver(QUrl(u"x-wexfield-test://late"_s));
    QCoreApplication::processEvents();
    EXPECT_EQ(completion.calls, 1);
}

TEST_F(WebAuthenticationSessionTest, ClosingTheSheetOrCancellingTheSessionCancels) {
    const auto closed = makeSession();
    ASSERT_TRUE(closed->start());
    wxtest::visibleSignInSheet()->close();
    expectCancelled();

    completion = {};
    const auto cancelled = makeSession();
    ASSERT_TRUE(cancelled->start());
    cancelled->cancel();
    // The second cancel must change nothing, since expectCancelled checks for exactly one call.
    cancelled->cancel();
    expectCancelled();
    EXPECT_FALSE(wxtest::visibleSignInSheet());
}

TEST_F(WebAuthenticationSessionTest, TheSheetIsModalOverAShownAnchorAndStandsAloneOtherwise) {
    QWindow keyWindow;
    keyWindow.resize(400, 300);
    keyWindow.show();
    provider.anchor = [&] { return os::ASPresentationAnchor(&keyWindow); };
    const auto over = makeSession();
    ASSERT_TRUE(over->start());
    ASSERT_TRUE(wxtest::visibleSignInSheet());
    EXPECT_EQ(wxtest::visibleSignInSheet()->transientParent(), &keyWindow);
    EXPECT_EQ(wxtest::visibleSignInSheet()->modality(), Qt::WindowModal);
    over->cancel();

    // This anchor's window is never shown, so the sheet is expected to stand alone with no
    // transient parent.
    provider.anchor = [] { return os::ASPresentationAnchor(std::make_unique<QWindow>()); };
    const auto alone = makeSession();
    ASSERT_TRUE(alone->start());
    ASSERT_TRUE(wxtest::visibleSignInSheet());
    EXPECT_EQ(wxtest::visibleSignInSheet()->transientParent(), nullptr);
}

TEST_F(WebAuthenticationSessionTest, ASessionThatCannotBeginRefusesToStart) {
    struct Case {
        const char* why;
        std::function<std::unique_ptr<ASWebAuthenticationSession>()> make;
    };
    const Case cases[] = {
        {"not a web URL", [&] { return makeSession(QUrl(u"file:///etc/passwd"_s)); }},
        {"invalid callback scheme", [&] { return makeSession(authorizeURL, u"not a scheme"_s); }},
        {"no presentation context",
         [&] {
             auto session = makeSession();
             session->setPresentationContextProvider(nullptr);
             return session;
         }},
        {"no browser",
         [&] {
             // The flag stays false for any later cases and is reset below before the last
             // session.
             browserOpens = false;
             return makeSession();
         }},
    };
    for (const Case& c : cases) {
        const auto session = c.make();
        EXPECT_FALSE(session->start()) << c.why;
        EXPECT_FALSE(wxtest::visibleSignInSheet()) << c.why;
    }
    // Spins the loop once so that a completion queued by a refused start would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(completion.calls, 0);

    browserOpens = true;
    const auto once = makeSession();
    ASSERT_TRUE(once->start());
    // A session starts at most once; the second call fails even after a successful first.
    EXPECT_FALSE(once->start());
}

TEST_F(WebAuthenticationSessionTest, AnAnchorWithoutAWindowEndsTheSessionAfterStartReturns) {
    // An anchor without a window passes start's own checks, so start returns true. The failure is
    // reported on a later turn and before any browser is opened, hence opened stays empty.
    provider.anchor = [] { return os::ASPresentationAnchor(); };
    const auto session = makeSession();
    ASSERT_TRUE(session->start());
    EXPECT_EQ(completion.calls, 0);
    ASSERT_TRUE(wxtest::waitUntil([&] { return completion.calls > 0; }));
    ASSERT_TRUE(completion.error);
    EXPECT_EQ(completion.error->code, ASWebAuthenticationSessionError::Code::presentationContextInvalid);
    EXPECT_EQ(completion.error->description(), u"ASWebAuthenticationSessionError.presentationContextInvalid (code 3)"_s);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(WebAuthenticationSessionTest, ReleasingAnOpenSessionClosesTheSheetAndReportsNothing) {
    auto session = makeSession();
    ASSERT_TRUE(session->start());
    // Destroying the session while the sheet is up must close it and stop listening for callbacks,
    // so the later URL reaches no handler.
    session.reset();
    EXPECT_FALSE(wxtest::visibleSignInSheet());
    handoff.deliver(QUrl(u"x-wexfield-test://cb"_s));
    QCoreApplication::processEvents();
    EXPECT_EQ(completion.calls, 0);
}
