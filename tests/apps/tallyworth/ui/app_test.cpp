/*
 * Drives the app's QML windows in-process through AppFixture, which signs in against a test time
 * service, opens windows and counts requests per endpoint. The tests check what each window shows
 * and does as the shared store changes. The menu bar, its actions and each window's startup check
 * appear only after the window's first frame, so lookups wait for them. Menus are opened the way a
 * user would, with the pointer or keyboard, and each item's title and drawn shortcut are read
 * back. Other tests launch a second process that hands off to the running app, or run the event
 * loop until Quit ends it.
 */
#include "appfixture.h"
#include "tallyworth/ui/punchcommand.h"
#include "tallyworth/ui/startupcheck.h"
#include "wxtest/async.h"
#include "wxtest/isolateddesktop.h"
#include "wxtest/qmlscene.h"

#include "os/keychain/keyringmessage.h"
#include "os/urlloading/httpcookiestorage.h"
#include "os/webauth/urlhandoff.h"
#include "wexfield/ui/wxsystemcolors.h"
#include "wexfield/ui/wxthemeenvironment.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using tallyworth::testing::AppFixture;
using tallyworth::testing::itemIn;
using timeservice::testing::PlannedFault;

namespace {

// The menu bar is built after the window's first frame.
QObject* punchAction(QQuickWindow* window) {
    // Waits until the action exists, then looks it up again; if the wait times out, the EXPECT
    // fails and null is returned.
    EXPECT_TRUE(wxtest::waitUntil([&] { return window->findChild<QObject*>(u"punchAction"_s) != nullptr; }));
    return window->findChild<QObject*>(u"punchAction"_s);
}

// The menu bar's entry for the menu at index ("File" is 0).
QQuickItem* menuBarEntry(QQuickWindow* window, int index) {
    QQuickItem* bar = nullptr;
    // bar is assigned inside the wait's predicate, so the item found is still held once the wait
    // ends.
    EXPECT_TRUE(wxtest::waitUntil([&] { return (bar = window->findChild<QQuickItem*>(u"menuBar"_s)) != nullptr; }));
    QQuickItem* entry = nullptr;
    // itemAt is invoked only if the bar appeared; otherwise entry stays null and the EXPECT_NE
    // below reports which index was asked for.
    if (bar)
        QMetaObject::invokeMethod(bar, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, index));
    EXPECT_NE(entry, nullptr) << "no menu " << index;
    return entry;
}

QObject* menuOf(QQuickItem* entry) {
    // An entry's menu property is the menu it opens; callers pass an entry that is not null.
    return entry->property("menu").value<QObject*>();
}

// Opens a menu with the pointer, as a user would: onto its entry in the menu bar, click.
void openMenu(QQuickItem* entry) {
    QObject* menu = menuOf(entry);
    // The pointer is moved onto the entry's centre before the click, so the entry is hovered as
    // with a real pointer; the helper then waits for the menu's opened property.
    const QPoint centre = wxtest::sceneRect(entry).center();
    QTest::mouseMove(entry->window(), centre);
    wxtest::click(entry);
    EXPECT_TRUE(wxtest::waitUntil([&] { return menu->property("opened").toBool(); }));
}

// What an open menu shows for each item: its title and the shortcut beside it.
QList<QPair<QString, QString>> shownItems(QObject* menu) {
    QList<QPair<QString, QString>> shown;
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
        // Null items, hidden items and separators are skipped, so the list holds only rows a user
        // can read.
        if (!item || !item->isVisible() || item->inherits("QQuickMenuSeparator"))
            continue;
        auto* shortcut = item->findChild<QQuickItem*>(u"shortcutText"_s);
        // A shortcut counts as shown only if its text item is visible and lies wholly inside the
        // item's width; a shortcut clipped past the right edge gives an empty string, so the
        // expected list catches it.
        const bool drawn = shortcut && shortcut->isVisible() && shortcut->x() >= 0
                           && shortcut->x() + shortcut->width() <= item->width();
        // Ampersands are removed from titles because they mark the mnemonic letter and are not
        // drawn; "&File" compares as "File".
        shown.append({item->property("text").toString().remove(u'&'),
                      drawn ? shortcut->property("text").toString() : QString()});
    }
    return shown;
}

} // namespace

TEST(TallyworthApp, EveryViewOfAWindowReadsTheAppThemeAndModel) {
    AppFixture fixture;
    QQuickWindow* window = fixture.openWindow();
    auto* signIn = itemIn(window, u"signInView"_s);
    const wx::ui::WXTheme theme = wx::ui::WXThemeEnvironment::of(signIn)->theme();
    EXPECT_EQ(theme.accent, wx::ui::WXSystemColors::teal());
    EXPECT_EQ(theme.brandName, u"Tallyworth"_s);
    // The sign-in view's store property points at the fixture's own store object.
    EXPECT_EQ(signIn->property("store").value<tallyworth::TimeStore*>(), &fixture.store());
    EXPECT_EQ(window->title(), u"Tallyworth"_s);
}

TEST(TallyworthApp, ASignedInWindowMakesItsPunchScreenOnce) {
    AppFixture fixture;
    fixture.signIn();
    // The count is taken right after openWindow returns, before the window is exposed.
    QQuickWindow* window = fixture.app->openWindow();
    // A screen made again stands beside the first until the first is deleted.
    EXPECT_EQ(window->findChildren<QQuickItem*>(u"punchHome"_s).size(), 1);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
}

TEST(TallyworthApp, NewWindowOpensAnotherWindowOnTheSameModelWithItsOwnStartupCheck) {
    AppFixture fixture;
    fixture.signIn();
    QQuickWindow* first = fixture.openWindow();
    // Baseline of api/me requests, so that only the second window's startup check is counted
    // below.
    const auto meBefore = fixture.requestsTo(u"api/me"_s);
    auto* newWindow = first->findChild<QObject*>(u"newWindowAction"_s);
    ASSERT_NE(newWindow, nullptr);
    QMetaObject::invokeMethod(newWindow, "trigger");
    // Triggering the action opens the window at once: the window list holds two entries straight
    // after.
    ASSERT_EQ(fixture.app->windows().size(), 2);
    QQuickWindow* second = fixture.app->windows().back();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
    for (QQuickWindow* window : {first, second}) {
        auto* check = window->findChild<tallyworth::ui::StartupCheck*>(u"startupCheck"_s);
        ASSERT_NE(check, nullptr);
        EXPECT_TRUE(wxtest::waitUntil([&] { return check->started(); }));
        ASSERT_TRUE(wxtest::waitUntil([&] { return itemIn(window, u"punchHome"_s) != nullptr; }));
    }
    // Exactly one more api/me request than the baseline: the second window's check, and no repeat
    // from the first window.
    ASSERT_TRUE(wxtest::waitUntil([&] { return fixture.requestsTo(u"api/me"_s) == meBefore + 1; }))
        << "the second window checks once";
    fixture.waitUntilIdle();

    // One model: signing out in one window signs out both.
    wxtest::run(fixture.store().signOut());
    for (QQuickWindow* window : {first, second})
        ASSERT_TRUE(wxtest::waitUntil([&] { return itemIn(window, u"signInView"_s) != nullptr; }));
}

TEST(TallyworthApp, NewWindowsOpenInsideTheScreensAvailableArea) {
    AppFixture fixture;
    fixture.signIn();
    QQuickWindow* first = fixture.openWindow();
    const QRect available = first->screen()->availableGeometry();
    // The test needs a screen shorter than 840 pixels, so that three more cascaded windows would
    // pass its bottom unless placement keeps them inside.
    ASSERT_LT(available.height(), 640 + 200) << "the area is smaller than a few cascaded windows";
    for (int opened = 2; opened <= 4; ++opened) {
        // Each new window is opened from the newest existing one, which is activated first; every
        // new frame must lie inside the available area and must not sit on its opener's top-left
        // corner.
        QQuickWindow* opener = fixture.app->windows().back();
        // Its menu bar comes after its first frame.
        ASSERT_TRUE(wxtest::waitUntil([&] { return opener->findChild<QObject*>(u"newWindowAction"_s) != nullptr; }));
        opener->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(opener));
        QMetaObject::invokeMethod(opener->findChild<QObject*>(u"newWindowAction"_s), "trigger");
        ASSERT_EQ(fixture.app->windows().size(), opened);
        QQuickWindow* window = fixture.app->windows().back();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(available.contains(window->frameGeometry())) << "window " << opened;
        EXPECT_NE(window->frameGeometry().topLeft(), opener->frameGeometry().topLeft()) << "not on its opener";
        EXPECT_GE(window->height(), window->minimumHeight());
    }
    EXPECT_TRUE(available.contains(first->frameGeometry()));
}

TEST(TallyworthApp, ClosingAWindowDestroysItAndCancelsItsPendingCheck) {
    AppFixture fixture;
    fixture.signIn();
    QQuickWindow* kept = fixture.openWindow();
    // The delay keeps the next window's api/me check pending while that window is closed.
    fixture.server.planFault(PlannedFault::delay(u"api/me"_s, 1500));
    // The QPointer turns null when the closed window is deleted, which the wait below observes.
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
    // A form the model would send as it stands: only the disabled command holds it back.
    fixture.store().setSelectedProjectID(1);
    fixture.store().setTask(u"Menu"_s);
    // Counts busy changes: none while signed out shows that the Ctrl+Space press started no
    // request.
    QSignalSpy busy(&fixture.store(), &tallyworth::TimeStore::isBusyChanged);
    QTest::keyClick(window, Qt::Key_Space, Qt::ControlModifier);
    fixture.waitUntilIdle();
    EXPECT_EQ(busy.count(), 0);
    EXPECT_EQ(fixture.store().lastError(), std::nullopt);
    EXPECT_EQ(fixture.requestsTo(u"api/attendance/clock-in"_s), 0);

    fixture.signIn();
    // The action is enabled once signed in; a real project and a task are then set, so that the
    // trigger sends a clock-in.
    ASSERT_TRUE(wxtest::waitUntil([&] { return action->property("enabled").toBool(); }));
    fixture.store().setSelectedProjectID(fixture.store().projects().front().id);
    fixture.store().setTask(u"Menu"_s);
    // Delaying clock-in by 600 ms keeps the store busy long enough to observe the action disabled.
    fixture.server.planFault(PlannedFault::delay(u"api/attendance/clock-in"_s, 600));
    QMetaObject::invokeMethod(action, "trigger");
    ASSERT_TRUE(wxtest::waitUntil([&] { return fixture.store().isBusy(); }));
    EXPECT_FALSE(action->property("enabled").toBool()) << "busy";
    fixture.waitUntilIdle();
    EXPECT_TRUE(action->property("enabled").toBool());
    EXPECT_EQ(action->property("text").toString(), u"Clock Out"_s);
    EXPECT_EQ(fixture.requestsTo(u"api/attendance/clock-in"_s), 1);
}

TEST(TallyworthApp, AWindowsPunchButtonAndShiftMenuShareOneCommand) {
    AppFixture fixture;
    fixture.signIn();
    QQuickWindow* window = fixture.openWindow();
    ASSERT_TRUE(wxtest::waitUntil([&] { return itemIn(window, u"punchButton"_s) != nullptr; }));
    // Exactly one PunchCommand lives under the window, and both the button and the menu action
    // show its title.
    const auto commands = window->findChildren<tallyworth::ui::PunchCommand*>();
    ASSERT_EQ(commands.size(), 1);
    QObject* action = punchAction(window);
    EXPECT_EQ(itemIn(window, u"punchButton"_s)->property("text"), action->property("text"));
    EXPECT_EQ(commands.front()->title(), action->property("text").toString());
}

TEST(TallyworthApp, MenusShowEachItemsShortcutAsDesktopMenusDo) {
    AppFixture fixture;
    QQuickWindow* window = fixture.openWindow();
    using Items = QList<QPair<QString, QString>>;
    const Items file{{u"New Window"_s, u"Ctrl+N"_s}, {u"Close Window"_s, u"Ctrl+W"_s}, {u"Quit"_s, u"Ctrl+Q"_s}};
    const Items shift{{u"Clock In"_s, u"Ctrl+Space"_s}};
    // Index 0 is File and index 1 is Shift; each menu is opened, compared, captured, then closed
    // with Escape and waited on until hidden, so the next one opens from a closed bar.
    for (const auto& [index, items] : {std::pair{0, file}, std::pair{1, shift}}) {
        QQuickItem* entry = menuBarEntry(window, index);
        openMenu(entry);
        EXPECT_EQ(shownItems(menuOf(entry)), items);
        wxtest::screenshot(window, u"menu-"_s + QString::number(index));
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(wxtest::waitUntil([&] { return !menuOf(entry)->property("visible").toBool(); }));
    }
}

TEST(TallyworthApp, AltAndEachMenusUnderlinedLetterOpensIt) {
    AppFixture fixture;
    QQuickWindow* window = fixture.openWindow();
    // Alt+F opens File and Alt+S opens Shift; each round waits for the menu's opened property,
    // then closes it again before the next key.
    for (const auto& [index, key] : {std::pair{0, Qt::Key_F}, std::pair{1, Qt::Key_S}}) {
        QQuickItem* entry = menuBarEntry(window, index);
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, key, Qt::AltModifier);
        EXPECT_TRUE(wxtest::waitUntil([&] { return menuOf(entry)->property("opened").toBool(); }))
            << "menu " << index;
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(wxtest::waitUntil([&] { return !menuOf(entry)->property("visible").toBool(); }));
    }
}

TEST(TallyworthApp, EscapeClosesAMenuAndLeavesTheMenuBarAsItWas) {
    AppFixture fixture;
    QQuickWindow* window = fixture.openWindow();
    QQuickItem* file = menuBarEntry(window, 0);
    QObject* menu = menuOf(file);
    // As on a desktop with a pointer: the entry under it is hovered.
    file->setProperty("hoverEnabled", true);
    // Two rounds show that Escape clears the highlight every time, not only the first.
    for (int round = 0; round < 2; ++round) {
        openMenu(file);
        EXPECT_TRUE(file->property("highlighted").toBool()) << "the open menu's entry is marked";
        EXPECT_TRUE(file->property("hovered").toBool());
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(wxtest::waitUntil([&] { return !menu->property("visible").toBool(); }));
        // Handles events still pending from the close before the highlight is read.
        QCoreApplication::processEvents();
        EXPECT_FALSE(file->property("highlighted").toBool()) << "round " << round;
        // Moving away from the bar leaves nothing marked either.
        QTest::mouseMove(window, QPoint(window->width() / 2, window->height() / 2));
        EXPECT_FALSE(file->property("highlighted").toBool()) << "round " << round;
    }
    // The next click opens the menu again; a click on its entry closes it, and the one
    // after opens it.
    openMenu(file);
    // A click on the open menu's own entry closes the menu rather than reopening it.
    wxtest::click(file);
    ASSERT_TRUE(wxtest::waitUntil([&] { return !menu->property("visible").toBool(); }));
    EXPECT_FALSE(file->property("highlighted").toBool());
    openMenu(file);
}

TEST(TallyworthApp, ASecondLaunchEndsAndTheRunningAppShowsAWindow) {
    wxtest::IsolatedDesktop desktop; // the launch's runtime, data and config folders
    AppFixture fixture;
    // Where a launch of "Tallyworth" looks for the running app.
    os::URLHandoff handoff(desktop.path(u"run/Tallyworth.urlhandoff"_s));
    ASSERT_TRUE(handoff.listen());
    // From here the fixture's app answers launches that reach the handoff path.
    fixture.app->answerLaterLaunches(handoff);
    // Returns what the launch said on its standard error.
    const auto launch = [&](const QStringList& arguments = {}) {
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The launched program runs offscreen and without the service URL from the test's
        // environment, so only the arguments passed here reach it.
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.remove(u"TALLYWORTH_SERVICE_URL"_s);
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(TALLYWORTH_PROGRAM), arguments);
        // Waits up to 30 s for the second process to end; if it has not ended, it is killed and
        // reaped so no process is left running.
        const bool ended =
            wxtest::waitUntil([&] { return second.state() == QProcess::NotRunning; }, std::chrono::seconds(30));
        if (!ended) {
            second.kill();
            second.waitForFinished();
        }
        EXPECT_TRUE(ended) << "the second launch runs on";
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        const QString said = QString::fromUtf8(second.readAllStandardError());
        EXPECT_EQ(second.exitCode(), 0) << said.toStdString();
        // A launch that was handed off exits normally with code 0 and says on standard error that
        // the app is already running; that text is printed if a check fails.
        EXPECT_TRUE(said.contains(u"tallyworth: Tallyworth is already running"_s)) << said.toStdString();
        return said;
    };

    // No window open: the launch opens one.
    ASSERT_TRUE(fixture.app->windows().isEmpty());
    launch();
    // With no window open, the handoff makes the running app open exactly one.
    ASSERT_TRUE(wxtest::waitUntil([&] { return fixture.app->windows().size() == 1; }));
    QQuickWindow* first = fixture.app->windows().front();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));

    // Windows open: the launch raises the newest and opens none.
    QQuickWindow* newest = fixture.openWindow();
    // The older window is made active first, so that the launch can be seen to move activation to
    // the newest window.
    first->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));
    EXPECT_FALSE(launch().contains(u"service address"_s)) << "no address was given";
    ASSERT_TRUE(QTest::qWaitForWindowActive(newest));
    EXPECT_EQ(fixture.app->windows().size(), 2);

    // An address given to the launch is not the running app's: the launch says so.
    const QString said = launch({u"--service-url"_s, u"http://127.0.0.1:9/"_s});
    // Only an address passed on the command line triggers this message, and no window is added.
    EXPECT_TRUE(said.contains(u"tallyworth: the service address given to this launch is not used"_s))
        << said.toStdString();
    EXPECT_EQ(fixture.app->windows().size(), 2);
}

// File > Quit (and Ctrl+Q, its shortcut) ends the application's event loop with every
// window closed, as closing the last window does: the program then returns from main and
// shuts down in order.
TEST(TallyworthApp, QuitEndsTheEventLoopWithEveryWindowClosed) {
    AppFixture fixture;
    fixture.signIn();
    QQuickWindow* first = fixture.openWindow();
    QQuickWindow* second = fixture.openWindow();
    punchAction(second); // the menu bar, and with it the Quit action, exists
    QObject* quit = second->findChild<QObject*>(u"quitAction"_s);
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->property("shortcut").toString(), u"Ctrl+Q"_s);
    // Held as a QPointer because Quit may delete the window.
    const QPointer<QQuickWindow> firstWindow(first);
    // Asked before the loop runs: the quit it starts is carried out by the loop.
    QMetaObject::invokeMethod(quit, "trigger");
    // A guard only: a quit that works ends the loop at once.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(std::chrono::seconds(30));
    // Runs the loop that carries out the posted trigger; an exit code of 1 means the guard ended
    // it instead.
    const int exitCode = QCoreApplication::exec();
    guard.stop();
    EXPECT_EQ(exitCode, 0) << "the loop ran on until the guard ended it";
    // The loop has ended, so deferred deletions are delivered by hand; each window is then either
    // deleted or hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(fixture.app->windows().isEmpty());
    EXPECT_TRUE(firstWindow.isNull() || !firstWindow->isVisible());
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
    // Height reserved before the bar exists; the bar, once loaded, must have exactly this height.
    const qreal kept = space->implicitHeight();
    EXPECT_GT(kept, 0);

    ASSERT_TRUE(wxtest::waitUntil([&] { return check->started(); }));
    // Waits for the menu bar through its punch action, so that the loader's item is set when read
    // below.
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
    // A project and a task are set so that Ctrl+Space sends a clock-in.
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
    // One press after the action takes over; the count is checked again once idle, so a second
    // handler sending a second clock-in would fail the test.
    QTest::keyClick(window, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(wxtest::waitUntil([&] { return fixture.requestsTo(u"api/attendance/clock-in"_s) == 1; }));
    fixture.waitUntilIdle();
    EXPECT_TRUE(fixture.store().isClockedIn());
    EXPECT_EQ(action->property("text").toString(), u"Clock Out"_s);
    EXPECT_EQ(fixture.requestsTo(u"api/attendance/clock-in"_s), 1);
}

// What the keyring said once (in the log) shows in the window too, on either screen, and
// wraps to the window's width.
TEST(TallyworthApp, TheKeyringsMessageShowsOnTheSignInAndThePunchScreen) {
    AppFixture fixture;
    // The keyring of this machine has been asked (and may have refused): from here on the
    // message is the test's own.
    wxtest::run(os::HTTPCookieStorage::shared().keptCookiesReady());
    // An empty message shows no note.
    os::KeyringMessage::shared().say(QString());
    QQuickWindow* window = fixture.openWindow();
    // The keyring note shown now, on whichever screen.
    const auto shownNote = [window]() -> QQuickItem* {
        auto* note = tallyworth::testing::findItem(window, u"keyringNote"_s);
        return note && note->isVisible() ? note : nullptr;
    };
    EXPECT_EQ(shownNote(), nullptr) << "the keyring said nothing";

    const QString said = u"No keychain (Secret Service) is running: sign-in cookies will not be kept "
                         "across restarts, and the keyring is not asked again until the app restarts."_s;
    os::KeyringMessage::shared().say(said);
    // The same message is checked first on the sign-in screen, then on the punch screen after
    // signing in.
    for (const bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "punch screen" : "sign-in screen");
        if (signedIn)
            fixture.signIn();
        QQuickItem* note = nullptr;
        ASSERT_TRUE(wxtest::waitUntil([&] { return (note = shownNote()) != nullptr; }));
        EXPECT_EQ(note->property("text").toString(), said);
        // Laid out as drawn.
        QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
        window->update();
        ASSERT_TRUE(wxtest::waitUntil([&] { return drawn.count() > 0; }));
        const QRect place = wxtest::sceneRect(note);
        // The note's left and right edges lie within the window, so its long text wraps rather
        // than running past the edge.
        EXPECT_GE(place.left(), 0);
        EXPECT_LE(place.right(), window->width());
    }
    // Clears the shared message so that later tests start with no note.
    os::KeyringMessage::shared().say(QString());
}
