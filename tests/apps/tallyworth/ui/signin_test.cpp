#include "appfixture.h"
#include "wxtest/async.h"
#include "wxtest/qmlscene.h"

#include <gtest/gtest.h>

#include <QTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using tallyworth::testing::AppFixture;
using tallyworth::testing::itemIn;
using timeservice::testing::PlannedFault;

namespace {

class SignInScreen : public ::testing::Test {
protected:
    AppFixture fixture;
    QQuickWindow* window = fixture.openWindow();

    QQuickItem* item(const QString& name) { return itemIn(window, name); }
    void type(const QString& field, const QString& text) {
        item(field)->forceActiveFocus();
        wxtest::typeText(window, text);
    }
    void pressReturnIn(const QString& field) {
        item(field)->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Return);
    }
    bool signInEnabled() { return item(u"signInButton"_s)->isEnabled(); }
};

} // namespace

TEST_F(SignInScreen, SignInIsEnabledOnlyWithBothTextsFilledInBlanksCounting) {
    struct Case {
        QString email, password;
        bool enabled;
    };
    const Case cases[] = {{{}, {}, false}, {u"a@b.test"_s, {}, false}, {{}, u"pw"_s, false},
                          {u" "_s, u"pw"_s, true}};
    for (const Case& c : cases) {
        item(u"emailField"_s)->setProperty("text", c.email);
        item(u"passwordField"_s)->setProperty("text", c.password);
        EXPECT_EQ(signInEnabled(), c.enabled) << c.email.toStdString() << "/" << c.password.toStdString();
    }
}

TEST_F(SignInScreen, ReturnInThePasswordFieldSignsInAndReturnInTheEmailFieldDoesNot) {
    type(u"emailField"_s, fixture.user().email);
    pressReturnIn(u"emailField"_s);
    EXPECT_TRUE(item(u"emailField"_s)->hasActiveFocus()) << "Return does not move the focus";
    type(u"passwordField"_s, fixture.user().password);
    pressReturnIn(u"emailField"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.requestsTo(u"api/login"_s), 0);

    pressReturnIn(u"passwordField"_s);
    ASSERT_TRUE(wxtest::waitUntil([&] { return fixture.store().isReady(); }));
    fixture.waitUntilIdle();
    EXPECT_EQ(fixture.requestsTo(u"api/login"_s), 1);
    EXPECT_NE(itemIn(window, u"punchHome"_s), nullptr) << "the punch screen replaces sign-in";
}

TEST_F(SignInScreen, ABlankEmailIsSentAndTheServiceErrorShowsUnderTheButton) {
    type(u"emailField"_s, u" "_s);
    type(u"passwordField"_s, u"wrong"_s);
    const QRect buttonBefore = wxtest::sceneRect(item(u"signInButton"_s));
    const QRect fieldBefore = wxtest::sceneRect(item(u"emailField"_s));
    wxtest::click(item(u"signInButton"_s));
    ASSERT_TRUE(wxtest::waitUntil([&] { return fixture.store().lastError().has_value(); }));
    fixture.waitUntilIdle();
    EXPECT_EQ(fixture.requestsTo(u"api/login"_s), 1);

    auto* error = item(u"errorText"_s);
    ASSERT_TRUE(wxtest::waitUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->property("text").toString(), *fixture.store().lastError());
    EXPECT_LE(error->width(), 360);
    EXPECT_EQ(error->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));
    EXPECT_EQ(item(u"emailField"_s)->property("text").toString(), u" "_s) << "texts stay";
    EXPECT_EQ(item(u"passwordField"_s)->property("text").toString(), u"wrong"_s);
    EXPECT_GT(wxtest::sceneRect(error).top(), wxtest::sceneRect(item(u"signInButton"_s)).bottom());
    EXPECT_EQ(wxtest::sceneRect(item(u"signInButton"_s)), buttonBefore) << "the form stays where it was";
    EXPECT_EQ(wxtest::sceneRect(item(u"emailField"_s)), fieldBefore);
}

TEST_F(SignInScreen, WhileASignInRunsTheButtonSpinsAndIsDisabledButReturnStillSends) {
    fixture.server.planFault(PlannedFault::delay(u"api/login"_s, 800, 2));
    type(u"emailField"_s, fixture.user().email);
    type(u"passwordField"_s, u"wrong"_s);
    wxtest::click(item(u"signInButton"_s));
    ASSERT_TRUE(wxtest::waitUntil([&] { return fixture.store().isBusy(); }));
    auto* button = item(u"signInButton"_s);
    EXPECT_FALSE(button->isEnabled());
    const QStringList texts = wxtest::visibleTexts(button);
    EXPECT_FALSE(texts.contains(u"Sign In"_s)) << "the spinner stands in for the text";
    wxtest::expectSpinnerDrawn(wxtest::screenshot(window, u"sign-in-busy"_s), button);

    pressReturnIn(u"passwordField"_s);
    fixture.waitUntilIdle();
    ASSERT_TRUE(wxtest::waitUntil([&] { return fixture.requestsTo(u"api/login"_s) == 2; }));
    fixture.waitUntilIdle();
    EXPECT_TRUE(wxtest::visibleTexts(button).contains(u"Sign In"_s));
}

TEST_F(SignInScreen, ALongServiceErrorWrapsUnderTheButtonAndLeavesTheMinimumAlone) {
    const QString rejection =
        u"Sign-in refused: this workspace now requires single sign-on through your company's "
        "identity provider, and password sign-in has been turned off by an administrator. Ask "
        "your administrator for access to this workspace."_s;
    ASSERT_GE(rejection.size(), 200);
    fixture.planServiceError(u"api/login"_s, 403, rejection);
    type(u"emailField"_s, fixture.user().email);
    type(u"passwordField"_s, fixture.user().password);
    wxtest::click(item(u"signInButton"_s));
    ASSERT_TRUE(wxtest::waitUntil([&] { return fixture.store().lastError() == rejection; }));
    fixture.waitUntilIdle();
    auto* error = item(u"errorText"_s);
    ASSERT_TRUE(wxtest::waitUntil([&] { return error->isVisible(); }));

    for (const int width : {window->width(), 360}) {
        wxtest::resizeWidth(window, width);
        EXPECT_EQ(window->minimumWidth(), 360) << "at " << width;
        EXPECT_GT(error->property("lineCount").toInt(), 1) << "wrapped at " << width;
        EXPECT_LE(error->width(), 360);
        const QRect area = wxtest::sceneRect(error);
        EXPECT_GE(area.left(), 0);
        EXPECT_LE(area.right(), window->width());
    }
    EXPECT_LE(window->minimumHeight(), window->height());
    wxtest::screenshot(window, u"sign-in-long-error"_s);
}

TEST_F(SignInScreen, TheFormIsCentredInItsFrameInOrder) {
    item(u"emailField"_s)->setProperty("text", fixture.user().email);
    EXPECT_EQ(window->minimumWidth(), 360);
    EXPECT_GE(window->minimumHeight(), 440);
    const QStringList order{u"emailField"_s, u"passwordField"_s, u"signInButton"_s};
    qreal below = 0;
    for (const QString& name : order) {
        const QRect area = wxtest::sceneRect(item(name));
        EXPECT_LE(area.width(), 340) << name.toStdString();
        EXPECT_NEAR(area.center().x(), window->width() / 2.0, 1.5) << name.toStdString();
        EXPECT_GT(area.top(), below) << name.toStdString() << " follows";
        below = area.bottom();
    }
    EXPECT_FALSE(item(u"errorText"_s)->isVisible());
    const QImage image = wxtest::screenshot(window, u"sign-in"_s);
    const QRect button = wxtest::sceneRect(item(u"signInButton"_s));
    const QColor fill = image.pixelColor(button.left() + 4, button.center().y());
    EXPECT_GT(fill.saturation(), 60) << "the accent, faded while the button is disabled";
    EXPECT_FALSE(wxtest::inkBounds(image, button, fill, 40).isEmpty()) << "the button's title is drawn";
}

TEST(SignInScreenAtStart, AnErrorPresentBeforeTheScreenShowsFromTheStart) {
    AppFixture fixture;
    fixture.store().setLastError(u"Disk store unavailable: read-only file system"_s);
    QQuickWindow* window = fixture.openWindow();
    auto* error = itemIn(window, u"errorText"_s);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->property("text").toString(), u"Disk store unavailable: read-only file system"_s);
    EXPECT_GT(wxtest::sceneRect(error).top(), wxtest::sceneRect(itemIn(window, u"signInButton"_s)).bottom());
}

TEST_F(SignInScreen, AnEmailTypedWithBlanksAroundItSignsIn) {
    type(u"emailField"_s, u"  "_s + fixture.user().email + u" "_s);
    type(u"passwordField"_s, fixture.user().password);
    wxtest::click(item(u"signInButton"_s));
    ASSERT_TRUE(wxtest::waitUntil([&] { return fixture.store().isReady(); }))
        << fixture.store().lastError().value_or(QString()).toStdString();
    fixture.waitUntilIdle();
}

// Whatever kept a sign-in from the service, as the model judges it, the screen says the
// service cannot be reached, or that the device is offline without a network; an answer
// of the service shows as the model words it.
TEST_F(SignInScreen, ASignInThatDidNotReachTheServiceSaysSoAndOfflineOnlyWithoutANetwork) {
    const QString unreachable = u"The time service cannot be reached. Try again later."_s;
    struct Case {
        const char* what;
        bool networkUp;
        std::function<void(AppFixture&)> breakService;
        QString password; // empty: the user's own
        QString shown;
    };
    const Case cases[] = {
        {"service down", true, [](AppFixture& f) { f.server.stop(); }, {}, unreachable},
        {"no network", false, [](AppFixture& f) { f.server.stop(); }, {}, u"You're offline."_s},
        {"an answer that is not the service's", true,
         [](AppFixture& f) {
             f.server.planFault(PlannedFault::answer(u"api/login"_s, 200, "<html>Sign in to the Wi-Fi</html>"));
         },
         {}, unreachable},
        {"the service's refusal", true, [](AppFixture&) {}, u"wrong"_s, u"Wrong e-mail or password."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!fixture.server.isRunning())
            fixture.server.start();
        fixture.server.clearFaults();
        c.breakService(fixture);
        fixture.network->yield(c.networkUp ? wx::NetworkState::online(false, false) : wx::NetworkState::offline());
        ASSERT_TRUE(wxtest::waitUntil([&] { return fixture.store().isOnline() == c.networkUp; }));
        item(u"emailField"_s)->setProperty("text", fixture.user().email);
        item(u"passwordField"_s)->setProperty("text", c.password.isEmpty() ? fixture.user().password : c.password);
        wxtest::click(item(u"signInButton"_s));
        ASSERT_TRUE(wxtest::waitUntil([&] { return fixture.store().lastError().has_value(); }));
        fixture.waitUntilIdle();
        auto* error = item(u"errorText"_s);
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->property("text").toString(), c.shown);
        fixture.store().setLastError(std::nullopt);
    }
}
