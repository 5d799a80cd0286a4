#include "scriptedbrowser.h"

#include "wexfield/auth/authwebflow.h"

#include "wexfield/core/wxerror.h"
#include "wxtest/async.h"
#include "wxtest/isolateddesktop.h"
#include "wxtest/signinsheet.h"

#include <QGuiApplication>
#include <QHttpServer>
#include <QQuickView>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using wx::AuthWebFlow;
using wx::PKCE;
using wx::WXError;

namespace {

// The custom scheme the flow waits for; it matches the scheme of redirectURI.
const QString scheme = u"x-wexfield-test"_s;
const QString redirectURI = u"x-wexfield-test://oauth/callback"_s;

// An authorization endpoint on loopback: it signs everyone in at once and sends them
// back to their redirect URI with a code and their state.
class StandInAuthorizationServer {
public:
    // Registers the /authorize route and listens on a free loopback port; requests records every
    // query, including refused ones.
    StandInAuthorizationServer() {
        server_.route(u"/authorize"_s, [this](const QHttpServerRequest& request) {
            const QUrlQuery query = request.query();
            requests.append(query);
            // Refuses with 400 unless the request asks for a code with an S256 challenge, so a URL
            // without PKCE fails the sign-in.
            if (query.queryItemValue(u"response_type"_s) != u"code"_s
                || query.queryItemValue(u"code_challenge_method"_s) != u"S256"_s
                || query.queryItemValue(u"code_challenge"_s).isEmpty())
                return QHttpServerResponse(QHttpServerResponder::StatusCode::BadRequest);
            // The redirect URI is fully decoded so the callback is rebuilt from its plain form,
            // and its query is then replaced by code and state.
            QUrl callback(query.queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded));
            QUrlQuery answer;
            answer.addQueryItem(u"code"_s, u"code-123"_s);
            answer.addQueryItem(u"state"_s, query.queryItemValue(u"state"_s, QUrl::FullyDecoded));
            callback.setQuery(answer);
            QHttpServerResponse response(QHttpServerResponder::StatusCode::Found);
            // A 302 Found with the callback in Location sends the browser on to the custom scheme.
            response.setHeader("Location", callback.toEncoded());
            return response;
        });
        port_ = server_.listen(QHostAddress::LocalHost);
    }

    QUrl url(const QString& path) const { return QUrl(u"http://127.0.0.1:%1%2"_s.arg(port_).arg(path)); }

    QList<QUrlQuery> requests;

private:
    QHttpServer server_;
    quint16 port_ = 0;
};

// A browser that opens nothing: the user is left with the sheet.
bool idleBrowser(const QUrl&, bool) {
    // Reports success, so the flow goes on to show its sheet.
    return true;
}

} // namespace

// Each test gets an isolated desktop and a URLHandoff on that desktop's server name; environment
// ties a browser launcher to this hand-off and to the desktop's forwarder.
class AuthWebFlowTest : public ::testing::Test {
protected:
    wxtest::IsolatedDesktop desktop;
    os::URLHandoff handoff{desktop.handoffServerName()};

    os::WebAuthenticationEnvironment environment(os::BrowserLauncher browser) {
        return {std::move(browser), &handoff, wxtest::IsolatedDesktop::forwarder(handoff.serverName())};
    }

    // The default address is never fetched when used with idleBrowser, which opens nothing.
    static AuthWebFlow::Configuration configuration(QUrl authorizeURL = QUrl(u"https://auth.example.com/authorize"_s)) {
        return {std::move(authorizeURL), scheme, false};
    }
};

TEST_F(AuthWebFlowTest, SignsInThroughTheBrowserAndTheDesktopsSchemeHandler) {
    StandInAuthorizationServer server;
    ScriptedBrowser browser(desktop);
    AuthWebFlow flow(environment(browser.launcher()));
    const PKCE pkce;
    // A state containing & and a space checks that it survives the round trip through the server
    // and the callback.
    const QString state = u"st&te 1"_s;
    const auto authorizeURL = AuthWebFlow::authorizationURL(server.url(u"/authorize"_s), u"tallyworth-desktop"_s,
                                                            redirectURI, {u"openid"_s, u"profile"_s}, state, pkce);
    ASSERT_TRUE(authorizeURL);
    // Should the hand-off fail, the user gives up instead of the test waiting forever.
    QTimer giveUp;
    QObject::connect(&giveUp, &QTimer::timeout, [] {
        if (QQuickView* sheet = wxtest::visibleSignInSheet())
            sheet->close();
    });
    giveUp.start(60s);

    const QUrl callback = wxtest::run(flow.start({*authorizeURL, scheme, true}));

    EXPECT_EQ(callback, browser.handedOff);
    EXPECT_EQ(callback.scheme(), scheme);
    EXPECT_EQ(callback.host(), u"oauth"_s);
    EXPECT_EQ(callback.path(), u"/callback"_s);
    const QUrlQuery answer(callback);
    EXPECT_EQ(answer.queryItemValue(u"code"_s), u"code-123"_s);
    EXPECT_EQ(answer.queryItemValue(u"state"_s, QUrl::FullyDecoded), state);

    ASSERT_EQ(server.requests.size(), 1);
    const QUrlQuery& request = server.requests.first();
    EXPECT_EQ(request.queryItemValue(u"client_id"_s), u"tallyworth-desktop"_s);
    EXPECT_EQ(request.queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded), redirectURI);
    EXPECT_EQ(request.queryItemValue(u"scope"_s, QUrl::FullyDecoded), u"openid profile"_s);
    // Rebuilding a PKCE from pkce's verifier must give the challenge the server saw, which ties
    // the request to pkce.
    EXPECT_EQ(request.queryItemValue(u"code_challenge"_s), PKCE(pkce.codeVerifier()).codeChallenge());
    EXPECT_EQ(browser.opened, (QList<std::pair<QUrl, bool>>{{*authorizeURL, true}}));
    // The hand-off finishes asynchronously, so the test waits for an exit code before checking
    // that it is 0.
    EXPECT_TRUE(wxtest::waitUntil([&] { return browser.handOffExitCode.has_value(); }));
    EXPECT_EQ(browser.handOffExitCode, 0);
    // A finished flow closes its sheet.
    EXPECT_FALSE(wxtest::visibleSignInSheet());
}

TEST_F(AuthWebFlowTest, CancellingTheSheetEndsTheFlowWithCancelled) {
    AuthWebFlow flow(environment(idleBrowser));
    auto signIn = flow.start(configuration());
    // idleBrowser leaves the sheet showing, and clicking its cancelButton ends the flow.
    ASSERT_TRUE(wxtest::clickItem(wxtest::visibleSignInSheet(), u"cancelButton"_s));
    try {
        wxtest::run(std::move(signIn));
        FAIL() << "a cancelled sign-in returned a URL";
    } catch (const WXError& error) {
        EXPECT_EQ(error, WXError::cancelled());
    }
    EXPECT_FALSE(wxtest::visibleSignInSheet());
}

// Three cases fail the same way: a launcher that returns false, a scheme containing a space, and
// an ftp authorize URL.
TEST_F(AuthWebFlowTest, ASessionThatCannotStartIsATransportError) {
    AuthWebFlow noBrowser(environment([](const QUrl&, bool) { return false; }));
    AuthWebFlow idle(environment(idleBrowser));
    const std::pair<AuthWebFlow*, AuthWebFlow::Configuration> cases[] = {
        {&noBrowser, configuration()},
        {&idle, {QUrl(u"https://auth.example.com/authorize"_s), u"no scheme"_s, false}},
        {&idle, configuration(QUrl(u"ftp://auth.example.com/"_s))},
    };
    for (auto [flow, config] : cases) {
        try {
            wxtest::run(flow->start(config));
            ADD_FAILURE() << "started " << config.authorizeURL.toString().toStdString();
        } catch (const WXError& error) {
            EXPECT_EQ(error, WXError::transport(u"Could not present auth session"_s));
        }
    }
}

// A second start on the same flow ends the first with a WXError and leaves the second waiting;
// delivering a callback to the hand-off then completes the second.
TEST_F(AuthWebFlowTest, ASecondStartCancelsTheFirstFlow) {
    AuthWebFlow flow(environment(idleBrowser));
    auto first = flow.start(configuration());
    auto second = flow.start(configuration());
    EXPECT_THROW(wxtest::run(std::move(first)), WXError);
    const QUrl callback(u"x-wexfield-test://oauth/callback?code=2"_s);
    handoff.deliver(callback);
    EXPECT_EQ(wxtest::run(std::move(second)), callback);
}

TEST_F(AuthWebFlowTest, ReleasingTheFlowEndsAWaitingCallerWithCancelled) {
    auto flow = std::make_unique<AuthWebFlow>(environment(idleBrowser));
    auto signIn = flow->start(configuration());
    // Destroying the flow while a start is pending closes the sheet and ends the pending start
    // with cancelled.
    flow.reset();
    EXPECT_FALSE(wxtest::visibleSignInSheet());
    try {
        wxtest::run(std::move(signIn));
        FAIL() << "a released flow returned a URL";
    } catch (const WXError& error) {
        EXPECT_EQ(error, WXError::cancelled());
    }
}

// With no focused window, each anchor gets a new window that it owns, so two calls give two
// different windows. Once a window has focus, the anchor uses it without owning it.
TEST_F(AuthWebFlowTest, TheSheetAttachesToTheKeyWindowOrElseToANewWindow) {
    AuthWebFlow flow(environment(idleBrowser));
    // A session with an empty URL is enough, since only the choice of anchor is under test.
    os::ASWebAuthenticationSession session(QUrl(), scheme, {});
    ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
    const os::ASPresentationAnchor first = flow.presentationAnchor(session);
    const os::ASPresentationAnchor second = flow.presentationAnchor(session);
    ASSERT_TRUE(first.window());
    EXPECT_TRUE(first.ownsWindow());
    EXPECT_NE(first.window(), second.window());

    QWindow keyWindow;
    keyWindow.show();
    keyWindow.requestActivate();
    // Activation is asynchronous, so the test waits until the window has focus.
    ASSERT_TRUE(wxtest::waitUntil([&] { return QGuiApplication::focusWindow() == &keyWindow; }));
    const os::ASPresentationAnchor anchor = flow.presentationAnchor(session);
    EXPECT_EQ(anchor.window(), &keyWindow);
    EXPECT_FALSE(anchor.ownsWindow());
}
