#include "appfixture.h"
#include "tallyworth/ui/startupcheck.h"
#include "wxtest/async.h"
#include "wxtest/qmlscene.h"

#include "wexfield/ui/wxsystemcolors.h"
#include "wexfield/ui/wxthemeenvironment.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using tallyworth::testing::AppFixture;
using tallyworth::testing::itemIn;
using timeservice::testing::PlannedFault;

namespace {

// The menu bar is built after the window's first frame.
QObject* punchAction(QQuickWindow* window) {
    EXPECT_TRUE(wxtest::waitUntil([&] { return window->findChild<QObject*>(u"punchAction"_s) != nullptr; }));
    return window->findChild<QObject*>(u"punchAction"_s);
}

} // namespace

TEST(TallyworthApp, EveryViewOfAWindowReadsTheAppThemeAndModel) {
    AppFixture fixture;
    QQuickWindow* window = fixture.openWindow();
    auto* signIn = itemIn(window, u"signInView"_s);
    const wx::ui::WXTheme theme = wx::ui::WXThemeEnvironment::of(signIn)->theme();
    EXPECT_EQ(theme.accent, wx::ui::WXSystemColors::teal());
    EXPECT_EQ(theme.brandName, u"Tallyworth"_s);
    EXPECT_EQ(signIn->property("store").value<tallyworth::TimeStore*>(), &fixture.store());
    EXPECT_EQ(window->title(), u"Tallyworth"_s);
}

TEST(TallyworthApp, NewWindowOpensAnotherWindowOnTheSameModelWithItsOwnStartupCheck) {
    AppFixture fixture;
    fixture.signIn();
    QQuickWindow* first = fixture.openWindow();
    const auto meBefore = fixture.requestsTo(u"api/me"_s);
    QMetaObject::invokeMethod(first, "newWindowRequested");
    ASSERT_EQ(fixture.app->windows().size(), 2);
    QQuickWindow* second = fixture.app->windows().back();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
    for (QQuickWindow* window : {first, second}) {
        auto* check = window->findChild<tallyworth::ui::StartupCheck*>(u"startupCheck"_s);
        ASSERT_NE(check, nullptr);
        EXPECT_TRUE(check->started());
        ASSERT_TRUE(wxtest::waitUntil([&] { return itemIn(window, u"punchHome"_s) != nullptr; }));
    }
    ASSERT_TRUE(wxtest::waitUntil([&] { return fixture.requestsTo(u"api/me"_s) == meBefore + 1; }))
        << "the second window checks once";
    fixture.waitUntilIdle();

    // One model: signing out in one window signs out both.
    wxtest::run(fixture.store().signOut());
    for (QQuickWindow* window : {first, second})
        ASSERT_TRUE(wxtest::waitUntil([&] { return itemIn(window, u"signInView"_s) != nullptr; }));
}

TEST(TallyworthApp, ClosingAWindowDestroysItAndCancelsItsPendingCheck) {
    AppFixture fixture;
    fixture.signIn();
    QQuickWindow* kept = fixture.openWindow();
    fixture.server.planFault(PlannedFault::delay(u"api/me"_s, 1500));
    QPointer<QQuickWindow> closed = fixture.openWindow();
    auto* check = closed->findChild<tallyworth::ui::StartupCheck*>(u"startupCheck"_s);
    ASSERT_TRUE(check->started());
    closed->close();
    ASSERT_TRUE(wxtest::waitUntil([&] { return closed.isNull(); }));
    EXPECT_EQ(fixture.app->windows(), QList<QQuickWindow*>{kept});
    EXPECT_TRUE(fixture.store().isReady()) << "a cancelled check keeps the cached user";
    EXPECT_NE(itemIn(kept, u"punchHome"_s), nullptr);
}

TEST(TallyworthApp, ShiftMenuFollowsTheModelAndIsDisabledWhileSignedOutOrBusy) {
    AppFixture fixture;
    QQuickWindow* window = fixture.openWindow();
    QObject* action = punchAction(window);
    EXPECT_EQ(action->property("text").toString(), u"Clock In"_s);
    EXPECT_FALSE(action->property("enabled").toBool()) << "signed out";
    QTest::keyClick(window, Qt::Key_Space, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(fixture.store().isBusy());
    EXPECT_EQ(fixture.requestsTo(u"api/attendance/clock-in"_s), 0);

    fixture.signIn();
    ASSERT_TRUE(wxtest::waitUntil([&] { return action->property("enabled").toBool(); }));
    fixture.store().setSelectedProjectID(fixture.store().projects().front().id);
    fixture.store().setTask(u"Menu"_s);
    fixture.server.planFault(PlannedFault::delay(u"api/attendance/clock-in"_s, 600));
    QMetaObject::invokeMethod(action, "trigger");
    ASSERT_TRUE(wxtest::waitUntil([&] { return fixture.store().isBusy(); }));
    EXPECT_FALSE(action->property("enabled").toBool()) << "busy";
    fixture.waitUntilIdle();
    EXPECT_TRUE(action->property("enabled").toBool());
    EXPECT_EQ(action->property("text").toString(), u"Clock Out"_s);
    EXPECT_EQ(fixture.requestsTo(u"api/attendance/clock-in"_s), 1);
}

TEST(TallyworthApp, TheFirstFrameComesBeforeTheMenuBarAndTheStartupCheckInTheSpaceKeptForTheBar) {
    AppFixture fixture;
    fixture.signIn();
    const auto meBefore = fixture.requestsTo(u"api/me"_s);
    // Shown, not drawn yet.
    QQuickWindow* window = fixture.app->openWindow();
    auto* check = window->findChild<tallyworth::ui::StartupCheck*>(u"startupCheck"_s);
    auto* space = window->findChild<QQuickItem*>(u"menuBarSpace"_s);
    auto* menus = window->findChild<QQuickItem*>(u"menuBarLoader"_s);
    ASSERT_NE(check, nullptr);
    ASSERT_NE(space, nullptr);
    ASSERT_NE(menus, nullptr);
    EXPECT_FALSE(check->started());
    EXPECT_EQ(menus->property("item").value<QObject*>(), nullptr);
    const qreal kept = space->implicitHeight();
    EXPECT_GT(kept, 0);

    ASSERT_TRUE(wxtest::waitUntil([&] { return check->started(); }));
    ASSERT_NE(punchAction(window), nullptr);
    const auto* bar = menus->property("item").value<QQuickItem*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->implicitHeight(), kept) << "the content would move when the bar comes";
    EXPECT_EQ(space->implicitHeight(), kept);
    ASSERT_TRUE(wxtest::waitUntil([&] { return fixture.requestsTo(u"api/me"_s) == meBefore + 1; }));
}

// Ctrl+Space has exactly one registration at every moment: the window's own shortcut until
// the menu's action exists, then the action alone (two would make the key ambiguous).
TEST(TallyworthApp, CtrlSpacePunchesOnceBeforeAndAfterTheMenuBarExists) {
    AppFixture fixture;
    fixture.signIn();
    fixture.store().setSelectedProjectID(fixture.store().projects().front().id);
    fixture.store().setTask(u"Early"_s);
    QQuickWindow* window = fixture.app->openWindow();
    auto* early = window->findChild<QObject*>(u"earlyPunchShortcut"_s);
    ASSERT_NE(early, nullptr);
    EXPECT_TRUE(early->property("enabled").toBool()) << "before the menu bar";

    QObject* action = punchAction(window);
    EXPECT_FALSE(early->property("enabled").toBool()) << "the menu's action has taken over";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    fixture.waitUntilIdle();
    QTest::keyClick(window, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(wxtest::waitUntil([&] { return fixture.requestsTo(u"api/attendance/clock-in"_s) == 1; }));
    fixture.waitUntilIdle();
    EXPECT_TRUE(fixture.store().isClockedIn());
    EXPECT_EQ(action->property("text").toString(), u"Clock Out"_s);
    EXPECT_EQ(fixture.requestsTo(u"api/attendance/clock-in"_s), 1);
}
