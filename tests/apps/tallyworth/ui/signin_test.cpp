#include "appfixture.h"
#include "wxtest/async.h"
#include "wxtest/qmlscene.h"

#include <gtest/gtest.h>

#include <QTest>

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

TEST_F(SignInScreen, ABlankEmailIsSentAsTypedAndTheServiceErrorShowsUnderTheButton) {
    type(u"emailField"_s, u" "_s);
    type(u"passwordField"_s, u"wrong"_s);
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
    EXPECT_GT(error->y(), item(u"signInButton"_s)->y());
}

TEST_F(SignInScreen, WhileASignInRunsTheButtonSpinsAndIsDisabledButReturnStillSends) {
    fixture.server.planFault(PlannedFault::delay(u"api/login"_s, 800, 2));
    type(u"emailField"_s, fixture.user().email);
    type(u"passwordField"_s, u"wrong"_s);
    wxtest::click(item(u"signInButton"_s));
    ASSERT_TRUE(wxtest::waitUntil([&] { return fixture.store().isBusy(); }));
    auto* button = item(u"signInButton"_s);
    EXPECT_TRUE(button->property("busy").toBool());
    EXPECT_FALSE(button->isEnabled());
    const QStringList texts = wxtest::visibleTexts(button);
    EXPECT_FALSE(texts.contains(u"Sign In"_s)) << "the spinner stands in for the text";

    pressReturnIn(u"passwordField"_s);
    fixture.waitUntilIdle();
    ASSERT_TRUE(wxtest::waitUntil([&] { return fixture.requestsTo(u"api/login"_s) == 2; }));
    fixture.waitUntilIdle();
    EXPECT_TRUE(wxtest::visibleTexts(button).contains(u"Sign In"_s));
}

TEST_F(SignInScreen, AnErrorPresentBeforeTheScreenShowsFromTheStart) {
    fixture.store().setLastError(u"Disk store unavailable: read-only file system"_s);
    auto* error = item(u"errorText"_s);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->property("text").toString(), u"Disk store unavailable: read-only file system"_s);
}

TEST_F(SignInScreen, Screenshot) {
    item(u"emailField"_s)->setProperty("text", fixture.user().email);
    wxtest::screenshot(window, u"sign-in"_s);
}
