/*
 * Drives the app's QML punch screen through items found by object name, against the test service
 * that AppFixture runs, and checks texts, colours, layout, accessibility and the requests the
 * service counted. The PunchScreen fixture signs in, opens a window, and waits until that window's
 * start-up checks have read today, so that those checks cannot overtake what a test then sets or
 * plans. Its helpers click entries in the project picker's pop-up menu, type into the task field
 * and press the punch button. They then wait on the store's state or on the fixture going idle
 * before checking anything. Faults planned on the fixture's server stand for a slow, broken or
 * refusing service: delays, dropped connections, foreign answers and error statuses. goOffline and
 * the state handed to fixture.network stand for the device's network going away and coming back.
 */
#include "appfixture.h"
#include "tallyworth/app/tallyworthapp.h"
#include "wxtest/async.h"
#include "wxtest/qmlscene.h"

#include "wexfield/ui/wxsystemcolors.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using tallyworth::testing::AppFixture;
using tallyworth::testing::itemIn;
using timeservice::testing::PlannedFault;

namespace {

// Each test starts signed in with a single window showing punchHome; window is the window that
// SetUp opened, and fixture gives access to the store, the server and further windows.
class PunchScreen : public ::testing::Test {
protected:
    // Signs in before opening the window, so that the window can show the punch screen. A fatal
    // failure here stops gtest from running the test body.
    void SetUp() override {
        fixture.signIn();
        window = fixture.openWindow();
        ASSERT_TRUE(wxtest::waitUntil([&] { return item(u"punchHome"_s) != nullptr; }));
        // With one window the wait ends once today has been read twice: once by the sign-in and
        // once by this window's start-up checks.
        waitForStartupChecks(1);
    }

    // Waits until the start-up checks of that many windows have asked for today, which they
    // read last (the sign-in read it once before them): their projects are in, and no
    // later answer of theirs moves the selection (a list that arrives while no project is
    // picked picks the first) or takes a fault planned for the test.
    void waitForStartupChecks(int windows) {
        // An ASSERT inside a void helper only returns from the helper; the threshold is 1 +
        // windows, so for two windows it waits for a third read of today.
        ASSERT_TRUE(wxtest::waitUntil(
            [&] { return fixture.requestsTo(u"api/attendance/today"_s) >= 1 + windows; }));
    }

    // Looks the name up again on every call, so it returns null once the view has changed; text()
    // and the other helpers that use the result need the item to exist.
    QQuickItem* item(const QString& name) { return tallyworth::testing::findItem(window, name); }
    // Reads the item's QML text property. The named item must exist, because the result of item()
    // is used without a check.
    QString text(const QString& name) { return item(name)->property("text").toString(); }
    // A note is made only while it is listed.
    bool shown(const QString& name) {
        // An item that has not been created counts as not shown, so a note that exists only while
        // it is listed can be asked about without a null check.
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    // Picks the project at that place in the model's list (the picker's entry after "Select
    // project") and types a task, as the user would.
    void fillInForm(int project, const QString& task) {
        // Entry 0 of the picker is Select project, so model index n is entry n + 1; fillInForm(1,
        // …) therefore clicks entry 2, the second project.
        pick(item(u"projectPicker"_s), project + 1);
        // The focus moves first, so that typeText's key events reach the task field and not the
        // picker that was just clicked.
        item(u"taskField"_s)->forceActiveFocus();
        wxtest::typeText(window, task);
    }
    // Opens the picker's pop-up menu with a click and gives its list.
    static QQuickItem* openMenu(QQuickItem* picker) {
        // Waits on the popup's opened property before handing back its contentItem, the list whose
        // rows menuRow fetches. It uses EXPECT because ASSERT cannot be used in a function that
        // returns a value.
        wxtest::click(picker);
        auto* popup = picker->property("popup").value<QObject*>();
        EXPECT_TRUE(wxtest::waitUntil([&] { return popup->property("opened").toBool(); }));
        return popup->property("contentItem").value<QQuickItem*>();
    }
    static QQuickItem* menuRow(QQuickItem* list, int entry) {
        QQuickItem* row = nullptr;
        // Calls the list's QML method itemAtIndex through the meta-object; row stays null when
        // that entry has no item, and callers check for this.
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, entry));
        return row;
    }
    static void waitUntilClosed(QQuickItem* picker) {
        // Waits on visible rather than opened, so the popup has fully gone before the next click
        // or check.
        auto* popup = picker->property("popup").value<QObject*>();
        ASSERT_TRUE(wxtest::waitUntil([&] { return !popup->property("visible").toBool(); }));
    }
    // Clicks the entry in the picker's pop-up menu.
    static void pick(QQuickItem* picker, int entry) {
        // Opens a fresh menu for every pick; a missing row fails the pick before anything is
        // clicked.
        QQuickItem* row = menuRow(openMenu(picker), entry);
        ASSERT_NE(row, nullptr) << "entry " << entry;
        wxtest::click(row);
        waitUntilClosed(picker);
    }
    // The texts of the picker's pop-up menu, which is closed again.
    static QStringList menuTexts(QQuickItem* picker) {
        // Rows for which itemAtIndex gives no item are skipped, so the result lists only the
        // entries that have an item.
        QQuickItem* list = openMenu(picker);
        QStringList texts;
        for (int i = 0; i < list->property("count").toInt(); ++i)
            if (QQuickItem* row = menuRow(list, i))
                texts.append(row->property("text").toString());
        // Closes the popup through its QML close method and waits until it is hidden, so the next
        // step finds the picker closed.
        QMetaObject::invokeMethod(picker->property("popup").value<QObject*>(), "close");
        waitUntilClosed(picker);
        return texts;
    }
    QString pickerText(QQuickWindow* in) {
        // displayText is what the closed picker shows. The window is a parameter, so the second
        // window's picker can be read as well.
        return itemIn(in, u"projectPicker"_s)->property("displayText").toString();
    }
    int pickerIndex(QQuickWindow* in) {
        // currentIndex counts Select project as 0, so a project at model index n reads n + 1, and
        // a selection that the list lacks reads -1.
        return itemIn(in, u"projectPicker"_s)->property("currentIndex").toInt();
    }
    // The window's minimum, as the window manager is asked to keep it.
    QSize minimumSize() const { return window->minimumSize(); }
    // Expects an item to lie inside the window's width.
    void expectInside(const QString& name) {
        // sceneRect gives the item's rectangle in scene coordinates; only the left and right edges
        // are checked against the window's width.
        const QRect area = wxtest::sceneRect(item(name));
        EXPECT_GE(area.left(), 0) << name.toStdString();
        EXPECT_LE(area.right(), window->width()) << name.toStdString();
    }
    // Presses the punch button and waits until the punch has changed the model and ended.
    void punchAndWait() {
        // A snapshot of everything a punch can change. Any one value that differs ends the wait,
        // so a refused punch that only sets an error counts as a change as well.
        const auto state = [&] {
            const auto& store = fixture.store();
            return std::tuple(store.isClockedIn(), store.queuedCount(), store.lastError(),
                              store.sessions(), store.isBusy());
        };
        const auto before = state();
        wxtest::click(item(u"punchButton"_s));
        // The wait for a change comes first, so that waitUntilIdle cannot pass before the click's
        // punch has started.
        ASSERT_TRUE(wxtest::waitUntil([&] { return state() != before; }));
        fixture.waitUntilIdle();
    }

    AppFixture fixture;
    QQuickWindow* window = nullptr;
};

} // namespace

TEST_F(PunchScreen, HeaderShowsTheUserAndASyncedBadge) {
    EXPECT_EQ(window->title(), u"Tallyworth"_s);
    EXPECT_EQ(text(u"userName"_s), fixture.user().name);
    EXPECT_EQ(text(u"userOrg"_s), fixture.user().org);
    EXPECT_EQ(item(u"syncBadge"_s)->property("syncState").toString(), u"synced"_s);
    // mapToScene of the origin is the badge's left edge; that edge lying past half the window's
    // width places the badge on the trailing side.
    EXPECT_GT(item(u"syncBadge"_s)->mapToScene({}).x(), window->width() / 2) << "trailing edge";
    EXPECT_TRUE(shown(u"projectForm"_s));
    EXPECT_FALSE(shown(u"openPunchBlock"_s));
    EXPECT_FALSE(shown(u"offlineNote"_s));
    EXPECT_FALSE(shown(u"queuedNote"_s));
    EXPECT_FALSE(shown(u"errorText"_s));
    EXPECT_EQ(text(u"sessionsCount"_s), u"0"_s);
    EXPECT_EQ(text(u"bookedTotal"_s), u"0:00"_s);
    EXPECT_EQ(text(u"shiftText"_s), u"Off shift"_s);
    // The clock is checked by its shape only, two digits for each of hours, minutes and seconds,
    // because its value runs on with time.
    EXPECT_TRUE(QRegularExpression(u"^\\d\\d:\\d\\d:\\d\\d$"_s).match(text(u"workedClock"_s)).hasMatch());
    wxtest::screenshot(window, u"punch-clocked-out"_s);
}

TEST_F(PunchScreen, PickerAndTaskAreTheModelsAndSharedByTwoWindows) {
    auto* picker = item(u"projectPicker"_s);
    QStringList names;
    for (const auto& project : fixture.store().projects())
        names.append(project.name);
    ASSERT_GE(names.size(), 2);
    // The menu lists Select project followed by every project name, in the store's order.
    EXPECT_EQ(menuTexts(picker), QStringList{u"Select project"_s} + names);

    fillInForm(1, u"Write the guide"_s);
    // Picking and typing in the view writes to the store: the picked entry's project id and the
    // typed task.
    EXPECT_EQ(fixture.store().selectedProjectID(), fixture.store().projects()[1].id);
    EXPECT_EQ(fixture.store().task(), u"Write the guide"_s);
    EXPECT_EQ(pickerText(window), names[1]);

    // The second window shows the same store: the same task, and index 2 for model index 1 because
    // Select project sits in front.
    QQuickWindow* second = fixture.openWindow();
    ASSERT_TRUE(wxtest::waitUntil([&] { return itemIn(second, u"punchHome"_s) != nullptr; }));
    // Two windows mean three reads of today, after which the second window's start-up answer can
    // no longer move the selection.
    waitForStartupChecks(2);
    EXPECT_EQ(itemIn(second, u"taskField"_s)->property("text").toString(), u"Write the guide"_s);
    EXPECT_EQ(pickerIndex(second), 2);
    EXPECT_EQ(pickerText(second), names[1]);

    // The first window is activated so that the typed "!" goes to it; the second window's field
    // shows the change at once.
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    item(u"taskField"_s)->forceActiveFocus();
    wxtest::typeText(window, u"!"_s);
    EXPECT_EQ(itemIn(second, u"taskField"_s)->property("text").toString(), u"Write the guide!"_s);

    second->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(second));
    // Entry 1 in the second window's picker is the first project, and the first window's picker
    // follows it.
    pick(itemIn(second, u"projectPicker"_s), 1);
    EXPECT_EQ(fixture.store().selectedProjectID(), fixture.store().projects()[0].id);
    EXPECT_EQ(pickerIndex(window), 1);
    EXPECT_EQ(pickerText(window), names[0]);

    // Entry 0 clears the selection to nullopt instead of choosing a project, and both pickers go
    // back to index 0.
    pick(itemIn(second, u"projectPicker"_s), 0);
    EXPECT_EQ(fixture.store().selectedProjectID(), std::nullopt) << "Select project is no selection";
    EXPECT_EQ(pickerIndex(window), 0);
    EXPECT_EQ(pickerText(window), u"Select project"_s);
}

TEST_F(PunchScreen, ThePickerShowsTheModelsSelection) {
    const auto& projects = fixture.store().projects();
    ASSERT_GE(projects.size(), 2);
    struct Case {
        const char* what;
        std::optional<qint64> selection;
        int index;
        QString shown;
    };
    // The cases set the store directly, without the view. An id that the list lacks gives index -1
    // and an empty display text.
    const Case cases[] = {
        {"nothing", std::nullopt, 0, u"Select project"_s},
        {"the second project", projects[1].id, 2, projects[1].name},
        {"a project the list lacks", 987654321, -1, QString()},
        {"the first project", projects[0].id, 1, projects[0].name},
    };
    for (const Case& c : cases) {
        fixture.store().setSelectedProjectID(c.selection);
        EXPECT_EQ(pickerIndex(window), c.index) << c.what;
        EXPECT_EQ(pickerText(window), c.shown) << c.what;
    }
    // Goes back to no selection, so the screenshot shows the Select project state.
    fixture.store().setSelectedProjectID(std::nullopt);
    wxtest::screenshot(window, u"punch-no-project"_s);
}

TEST_F(PunchScreen, ARefreshedProjectListKeepsThePickedProject) {
    fillInForm(1, u"Standup"_s);
    const tallyworth::TimeProject picked = fixture.store().projects()[1];
    // The service now lists the projects the other way round, with one more in front.
    QJsonArray reversed{QJsonObject{{u"id"_s, 987654321}, {u"name"_s, u"Brand new"_s}}};
    // The store's projects are appended from last to first, after the new project that sits in
    // front.
    for (auto project = fixture.store().projects().crbegin();
         project != fixture.store().projects().crend(); ++project)
        reversed.append(QJsonObject{{u"id"_s, qint64(project->id)}, {u"name"_s, project->name}});
    // The service answers api/projects with this body and status 200, so the refresh brings in the
    // reordered list.
    fixture.server.planFault(PlannedFault::answer(
        u"api/projects"_s, 200, QJsonDocument(QJsonObject{{u"projects"_s, reversed}}).toJson()));
    wxtest::run(fixture.store().refreshProjects());
    ASSERT_EQ(fixture.store().projects().size(), reversed.size());
    ASSERT_EQ(fixture.store().selectedProjectID(), picked.id);
    // With n old projects the new list holds n + 1. The picked project was at old index 1, which
    // reversed is n - 2, plus one for the new project gives n - 1. For example, with 3 old
    // projects reversed has 4 entries and place is 2.
    const int place = int(reversed.size()) - 2;
    ASSERT_EQ(fixture.store().projects()[place].id, picked.id);
    EXPECT_EQ(pickerIndex(window), place + 1);
    EXPECT_EQ(pickerText(window), picked.name);
    // mid(1, 1) is the menu entry right after Select project, which has to be the new project.
    EXPECT_EQ(menuTexts(item(u"projectPicker"_s)).mid(1, 1), QStringList{u"Brand new"_s});
}

TEST_F(PunchScreen, OnePressClocksInOnceAndTheButtonTurnsToClockOut) {
    auto* button = item(u"punchButton"_s);
    EXPECT_EQ(button->property("text").toString(), u"Clock In"_s);
    // Tint and accessible name and description are checked along with the label, so a screen
    // reader says what the button shows.
    EXPECT_EQ(button->property("tint").value<QColor>(), wx::ui::WXSystemColors::teal());
    EXPECT_EQ(wxtest::accessibleText(button), u"Clock In"_s);
    EXPECT_EQ(wxtest::accessibleText(button, QAccessible::Description), u"Starts a work session"_s);
    EXPECT_TRUE(button->isEnabled());

    fillInForm(0, u"Standup"_s);
    punchAndWait();
    // Exactly one clock-in request reached the service for the single press.
    EXPECT_EQ(fixture.requestsTo(u"api/attendance/clock-in"_s), 1);
    ASSERT_TRUE(fixture.store().isClockedIn());
    EXPECT_EQ(button->property("text").toString(), u"Clock Out"_s);
    EXPECT_EQ(button->property("tint").value<QColor>(), wx::ui::WXSystemColors::orange());
    EXPECT_EQ(text(u"shiftText"_s), u"On shift"_s);
    EXPECT_FALSE(shown(u"projectForm"_s));
    EXPECT_TRUE(shown(u"openPunchBlock"_s));
    EXPECT_EQ(text(u"openPunchTask"_s), u"Standup"_s);
    EXPECT_TRUE(text(u"openPunchSince"_s).startsWith(u"Since "_s));
    // The sessions count shows the store's own number after the clock-in.
    EXPECT_EQ(text(u"sessionsCount"_s), QString::number(fixture.store().sessions()));
    wxtest::screenshot(window, u"punch-clocked-in"_s);

    // The shortcut is the same command: one press, one clock-out.
    QTest::keyClick(window, Qt::Key_Space, Qt::ControlModifier);
    // Ctrl+Space while clocked in clocks out: one clock-out request, and the project form comes
    // back with the task still in the store.
    fixture.waitUntilIdle();
    EXPECT_FALSE(fixture.store().isClockedIn());
    EXPECT_EQ(fixture.requestsTo(u"api/attendance/clock-out"_s), 1);
    EXPECT_TRUE(shown(u"projectForm"_s)) << "the form returns";
    EXPECT_EQ(fixture.store().task(), u"Standup"_s);
}

TEST_F(PunchScreen, WhileAPunchRunsTheButtonSpinsAndNeitherPressNorShortcutPunches) {
    fillInForm(0, u"Standup"_s);
    // The delay keeps the clock-in request open, so the shortcut and the click below fall while
    // the store is busy.
    fixture.server.planFault(PlannedFault::delay(u"api/attendance/clock-in"_s, 800));
    wxtest::click(item(u"punchButton"_s));
    ASSERT_TRUE(wxtest::waitUntil([&] { return fixture.store().isBusy(); }));
    auto* button = item(u"punchButton"_s);
    EXPECT_FALSE(button->isEnabled());
    // The Clock In label is not among the visible texts while busy; expectSpinnerDrawn checks the
    // screenshot at the button's place.
    EXPECT_FALSE(wxtest::visibleTexts(button).contains(u"Clock In"_s)) << "the spinner stands in for the text";
    wxtest::expectSpinnerDrawn(wxtest::screenshot(window, u"punch-busy"_s), button);
    // Both the shortcut and the click arrive while busy; once idle, the counts must still show one
    // clock-in and no clock-out.
    QTest::keyClick(window, Qt::Key_Space, Qt::ControlModifier);
    wxtest::click(button);
    fixture.waitUntilIdle();
    EXPECT_EQ(fixture.requestsTo(u"api/attendance/clock-in"_s), 1);
    EXPECT_EQ(fixture.requestsTo(u"api/attendance/clock-out"_s), 0);
}

TEST_F(PunchScreen, AModelErrorShowsAsCentredRedText) {
    punchAndWait(); // no project picked: the model refuses
    auto* error = item(u"errorText"_s);
    ASSERT_TRUE(fixture.store().lastError().has_value());
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->property("text").toString(), *fixture.store().lastError());
    EXPECT_EQ(error->property("color").value<QColor>(), wx::ui::WXSystemColors::red());
    EXPECT_EQ(error->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));
    // The store refuses before any exchange, so the service sees no clock-in request.
    EXPECT_EQ(fixture.requestsTo(u"api/attendance/clock-in"_s), 0);
}

TEST_F(PunchScreen, ALongServiceErrorWrapsWithinTheWindowAndLeavesItsMinimumAlone) {
    const QString rejection =
        u"Clock-in refused: the project you picked is closed for bookings this week, so the "
        "service cannot start a session on it until a manager reopens it. Pick another project "
        "or ask your manager to reopen this one."_s;
    // At least 200 characters, so the text has to wrap at both of the widths tried below.
    ASSERT_GE(rejection.size(), 200);
    // The service answers clock-in with status 422 and this text, which becomes the store's last
    // error word for word.
    fixture.planServiceError(u"api/attendance/clock-in"_s, 422, rejection);
    fillInForm(0, u"Standup"_s);
    punchAndWait();
    ASSERT_EQ(fixture.store().lastError(), rejection);
    auto* error = item(u"errorText"_s);
    ASSERT_TRUE(wxtest::waitUntil([&] { return error->isVisible(); }));

    // At the window's current width and at 360, its minimum: the minimum width stays 360, the
    // error wraps over more than one line, and each listed item stays inside.
    for (const int width : {window->width(), 360}) {
        wxtest::resizeWidth(window, width);
        EXPECT_EQ(minimumSize().width(), 360) << "at " << width;
        EXPECT_GT(error->property("lineCount").toInt(), 1) << "wrapped at " << width;
        for (const QString& name : {u"errorText"_s, u"signOutButton"_s, u"syncBadge"_s, u"punchButton"_s})
            expectInside(name);
    }
    // The window is at least as tall as the minimum height it asks for.
    EXPECT_LE(minimumSize().height(), window->height());
    wxtest::screenshot(window, u"punch-long-error"_s);
}

TEST_F(PunchScreen, OfflineTheWindowNarrowsToItsMinimumAfterBeingWidened) {
    fixture.goOffline();
    fillInForm(0, u"Site visit"_s);
    punchAndWait();
    ASSERT_TRUE(shown(u"offlineNote"_s));
    ASSERT_TRUE(shown(u"queuedNote"_s));
    EXPECT_EQ(minimumSize().width(), 360);
    // Widening to 700 and 900 and then going back to 360 never raises the minimum width, so the
    // window can narrow again.
    for (const int width : {700, 900, 360}) {
        wxtest::resizeWidth(window, width);
        EXPECT_EQ(minimumSize().width(), 360) << "after " << width;
    }
    for (const QString& name : {u"offlineNote"_s, u"queuedNote"_s, u"syncBadge"_s, u"signOutButton"_s})
        expectInside(name);
    // Both notes are shown; the offline note is taller because its longer text wraps at this
    // width.
    EXPECT_GT(item(u"offlineNote"_s)->height(), item(u"queuedNote"_s)->height()) << "the long note wraps";
    wxtest::screenshot(window, u"punch-offline-minimum-width"_s);
}

TEST_F(PunchScreen, TheClockShowsTheWorkedTimeTheMomentTheModelChangesIt) {
    fillInForm(0, u"Standup"_s);
    // From now on the service books 90 minutes today (every answer: a start-up or replay
    // refresh may ask before the punch's own refresh does).
    fixture.server.planFault(PlannedFault::answer(u"api/attendance/today"_s, 200,
                                                  R"({"punch":null,"day_minutes":90,"sessions":2})", 100));
    // The slot below runs on the store's dayMinutesChanged signal and reads the clock's text at
    // that moment, not on a later tick.
    auto* clock = item(u"workedClock"_s);
    QString shownWhenBooked;
    // With 90 booked minutes the clock reads 01:30:00 when the signal arrives, and the booked
    // total reads 1:30.
    const auto watch = QObject::connect(&fixture.store(), &tallyworth::TimeStore::dayMinutesChanged, clock,
                                        [&] { shownWhenBooked = clock->property("text").toString(); });
    punchAndWait();
    // Disconnected before the slot's captured local goes out of scope, so later signals cannot
    // write to it.
    QObject::disconnect(watch);
    ASSERT_EQ(fixture.store().dayMinutes(), 90);
    EXPECT_EQ(shownWhenBooked, u"01:30:00"_s) << "not a tick later";
    EXPECT_EQ(text(u"bookedTotal"_s), u"1:30"_s);
}

TEST_F(PunchScreen, OfflinePunchesAreQueuedAndNotedWithTheOfflineBadge) {
    fixture.goOffline();
    // Going offline alone turns the badge to offline and shows the offline note; with nothing
    // queued, the queued note stays hidden.
    EXPECT_EQ(item(u"syncBadge"_s)->property("syncState").toString(), u"offline"_s);
    EXPECT_TRUE(shown(u"offlineNote"_s));
    EXPECT_FALSE(shown(u"queuedNote"_s));

    fillInForm(0, u"Site visit"_s);
    punchAndWait();
    ASSERT_EQ(fixture.store().queuedCount(), 1);
    EXPECT_TRUE(shown(u"queuedNote"_s));
    EXPECT_EQ(item(u"queuedNote"_s)->property("text").toString(), u"1 punch waiting to sync"_s);
    // With a punch queued while offline, the badge still says offline and not pending.
    EXPECT_EQ(item(u"syncBadge"_s)->property("syncState").toString(), u"offline"_s)
        << "offline before pending";
    auto* button = item(u"punchButton"_s);
    // A queued clock-in counts as clocked in: the button offers Clock Out, and the open-punch
    // block shows the queued task.
    EXPECT_EQ(button->property("text").toString(), u"Clock Out"_s) << "a queued clock-in counts";
    EXPECT_EQ(button->property("tint").value<QColor>(), wx::ui::WXSystemColors::orange());
    EXPECT_EQ(wxtest::accessibleText(button, QAccessible::Description), u"Ends your current session"_s);
    EXPECT_FALSE(shown(u"projectForm"_s));
    ASSERT_TRUE(shown(u"openPunchBlock"_s)) << "the queued session is the open one";
    EXPECT_EQ(text(u"openPunchTask"_s), u"Site visit"_s);
    EXPECT_EQ(text(u"shiftText"_s), u"On shift"_s);
    wxtest::screenshot(window, u"punch-offline-queued"_s);

    punchAndWait();
    // The second punch, a queued clock-out, makes two, and the note's text switches to the plural.
    ASSERT_EQ(fixture.store().queuedCount(), 2);
    EXPECT_EQ(item(u"queuedNote"_s)->property("text").toString(), u"2 punches waiting to sync"_s);
}

// A punch the service refused is never sent again: it is counted apart from the waiting
// ones, and the pending badge goes.
TEST_F(PunchScreen, RefusedPunchesAreNotedApartAndNeverAsWaiting) {
    fixture.goOffline();
    fillInForm(0, u"Site visit"_s);
    punchAndWait();
    EXPECT_FALSE(shown(u"refusedNote"_s));
    // The server runs again, but the replay of the batch is answered with 422, which the store
    // counts as refused.
    fixture.server.start();
    fixture.planServiceError(u"api/attendance/punch-batch"_s, 422, u"No longer open."_s);
    // Hands the network an online state, after which the test waits for the queued punch to come
    // back refused.
    fixture.network->yield(wx::NetworkState::online(false, false));
    ASSERT_TRUE(wxtest::waitUntil([&] { return fixture.store().refusedCount() == 1; }));
    ASSERT_TRUE(wxtest::waitUntil([&] { return shown(u"refusedNote"_s); }));
    EXPECT_EQ(text(u"refusedNote"_s), u"1 punch refused by the time service"_s);
    // A refused punch no longer counts as waiting, so the queued note goes and the badge returns
    // to synced.
    EXPECT_FALSE(shown(u"queuedNote"_s));
    EXPECT_EQ(item(u"syncBadge"_s)->property("syncState").toString(), u"synced"_s);
}

TEST_F(PunchScreen, ClockTicksChangeOnlyTheClock) {
    fillInForm(0, u"Standup"_s);
    punchAndWait();
    ASSERT_TRUE(fixture.store().isClockedIn());
    auto* clock = item(u"workedClock"_s);
    auto* button = item(u"punchButton"_s);
    auto* stack = button->parentItem();
    // Spies on the stack's height, the button's y position and the clock's implicit width; ticks
    // of the clock may change only the clock's text.
    QSignalSpy stackResized(stack, SIGNAL(implicitHeightChanged()));
    QSignalSpy buttonMoved(button, SIGNAL(yChanged()));
    QSignalSpy clockResized(clock, SIGNAL(implicitWidthChanged()));
    QSignalSpy clockChanged(clock, SIGNAL(textChanged()));
    // At least two text changes within four seconds show that the clock ticks while clocked in.
    ASSERT_TRUE(wxtest::waitUntil([&] { return clockChanged.count() >= 2; }, std::chrono::seconds(4)));
    EXPECT_EQ(stackResized.count(), 0);
    EXPECT_EQ(buttonMoved.count(), 0);
    EXPECT_EQ(clockResized.count(), 0) << "digits of equal width keep the clock's size";
}

TEST_F(PunchScreen, SignOutReturnsToAFreshSignInScreen) {
    auto* signOut = item(u"signOutButton"_s);
    ASSERT_NE(signOut, nullptr);
    wxtest::click(signOut);
    // Waits first for the store to leave its ready state, then for the sign-in view to take the
    // punch screen's place.
    ASSERT_TRUE(wxtest::waitUntil([&] { return !fixture.store().isReady(); }));
    ASSERT_TRUE(wxtest::waitUntil([&] { return item(u"signInView"_s) != nullptr; }));
    EXPECT_EQ(window->title(), u"Tallyworth"_s);
    // The sign-in view's email field starts empty.
    EXPECT_EQ(item(u"emailField"_s)->property("text").toString(), QString());
    // The punch screen's items go away, so item() returns null for the sign-out button.
    ASSERT_TRUE(wxtest::waitUntil([&] { return item(u"signOutButton"_s) == nullptr; }));
}

TEST_F(PunchScreen, SigningOutClearsThePunchErrorFromTheSignInScreen) {
    fixture.planServiceError(u"api/attendance/clock-in"_s, 422, u"The project is closed."_s);
    fillInForm(0, u"Standup"_s);
    punchAndWait();
    ASSERT_EQ(fixture.store().lastError(), u"The project is closed."_s);
    wxtest::click(item(u"signOutButton"_s));
    ASSERT_TRUE(wxtest::waitUntil([&] { return item(u"signInView"_s) != nullptr; }));
    // Signing out clears the store's last error, and the errorText item in the new view is not
    // visible.
    EXPECT_EQ(fixture.store().lastError(), std::nullopt);
    EXPECT_FALSE(item(u"errorText"_s)->isVisible());
}

namespace {

// What keeps the last exchange from reaching the service, and how it comes back.
struct Unreachable {
    // The case's name serves as the test's suffix and as part of the screenshot's name.
    const char* name;
    void (*breakService)(AppFixture&);
    void (*mendService)(AppFixture&);
};

// gtest prints a parameter through PrintTo, so a failing case names itself instead of dumping its
// bytes.
void PrintTo(const Unreachable& c, std::ostream* out) { *out << c.name; }

// Four faults, each paired with its mend: a stopped server comes back with start, and the planned
// faults go with clearFaults.
const Unreachable unreachables[] = {
    {"Stopped", [](AppFixture& f) { f.server.stop(); }, [](AppFixture& f) { f.server.start(); }},
    // Every try of the request, retries included.
    {"ConnectionDropped",
     [](AppFixture& f) { f.server.planFault(PlannedFault::drop(u"api/attendance/today"_s, 100)); },
     [](AppFixture& f) { f.server.clearFaults(); }},
    {"AnswerIsNotTheServices",
     [](AppFixture& f) {
         // A 200 answer whose body is HTML rather than the service's own answer.
         f.server.planFault(
             PlannedFault::answer(u"api/attendance/today"_s, 200, "<html>Sign in to the Wi-Fi</html>", 100));
     },
     [](AppFixture& f) { f.server.clearFaults(); }},
    // A gateway before the service, every try.
    {"GatewayFails",
     [](AppFixture& f) {
         // Status 502 with an HTML body, planned for every try of today.
         f.server.planFault(PlannedFault::answer(u"api/attendance/today"_s, 502, "<html>Bad Gateway</html>", 100));
     },
     [](AppFixture& f) { f.server.clearFaults(); }},
};

// Each parameter runs the whole of PunchScreen's SetUp with the service reachable, and only then
// breaks it.
class UnreachableService : public PunchScreen, public ::testing::WithParamInterface<Unreachable> {};

} // namespace

TEST_P(UnreachableService, TheBadgeSaysOfflineAndTheScreenSaysOnceWhatIsShownUntilTheServiceAnswers) {
    ASSERT_EQ(item(u"syncBadge"_s)->property("syncState").toString(), u"synced"_s);
    // The fault is planned after SetUp, so the badge starts out synced and the change can be seen.
    GetParam().breakService(fixture);
    // The refresh runs to its end; its failure marks the service unreachable while the device's
    // network stays up.
    wxtest::run(fixture.store().refreshToday());
    EXPECT_FALSE(fixture.store().serviceReachable());
    EXPECT_TRUE(fixture.store().isOnline()) << "the device's network is up";
    EXPECT_EQ(item(u"syncBadge"_s)->property("syncState").toString(), u"offline"_s) << "no Synced after a failed refresh";
    EXPECT_TRUE(shown(u"unreachableNote"_s));
    EXPECT_TRUE(text(u"unreachableNote"_s).contains(u"cannot be reached"_s));
    EXPECT_FALSE(shown(u"offlineNote"_s)) << "said once";
    EXPECT_FALSE(shown(u"errorText"_s)) << "the note says it, not the failure's own text";
    // An empty task makes clockIn fail inside the store without any exchange, and that error still
    // shows next to the unreachable note.
    fixture.store().setTask(QString());
    wxtest::run(fixture.store().clockIn());
    EXPECT_TRUE(shown(u"errorText"_s)) << "an error of no exchange shows all the same";
    wxtest::screenshot(window, u"punch-unreachable-"_s + QString::fromLatin1(GetParam().name));

    // Once mended, one more refresh restores reachability and the synced badge, and hides the
    // note.
    GetParam().mendService(fixture);
    wxtest::run(fixture.store().refreshToday());
    EXPECT_TRUE(fixture.store().serviceReachable());
    EXPECT_EQ(item(u"syncBadge"_s)->property("syncState").toString(), u"synced"_s);
    EXPECT_FALSE(shown(u"unreachableNote"_s));
}

// The name generator gives each instance its case's name, for example
// Faults/UnreachableService.TheBadgeSays…/Stopped.
INSTANTIATE_TEST_SUITE_P(Faults, UnreachableService, ::testing::ValuesIn(unreachables),
                         [](const ::testing::TestParamInfo<Unreachable>& info) { return std::string(info.param.name); });

// The window opens on the cached user while nothing answers at the service's address: the
// start-up check's failure shows at once.
TEST(PunchScreenAtStart, ACachedUserWithTheServiceDownSeesOfflineNotSynced) {
    AppFixture fixture;
    fixture.signIn();
    // The server stops after sign-in and before the window opens, so the window's start-up check
    // is the first request that fails.
    fixture.server.stop();
    QQuickWindow* window = fixture.openWindow();
    ASSERT_TRUE(wxtest::waitUntil([&] { return !fixture.store().serviceReachable(); }));
    // A failed check leaves the cached user ready, but the badge and the note say offline.
    EXPECT_TRUE(fixture.store().isReady()) << "the cached user keeps working";
    EXPECT_EQ(itemIn(window, u"syncBadge"_s)->property("syncState").toString(), u"offline"_s);
    EXPECT_TRUE(itemIn(window, u"unreachableNote"_s)->isVisible());
}

namespace {

// "Clock in" the user with that task, through the model's form and the punch button.
void clockInWith(AppFixture& fixture, QQuickItem* button, const QString& task) {
    // Fills in the form through the store rather than the view, using the first project.
    fixture.store().setSelectedProjectID(fixture.store().projects().front().id);
    fixture.store().setTask(task);
    wxtest::click(button);
    // Waits for the open punch and then for idle, so the caller finds the open-punch block laid
    // out.
    ASSERT_TRUE(wxtest::waitUntil([&] { return fixture.store().openPunch().has_value(); }));
    fixture.waitUntilIdle();
}

// Adds words step0, step1, … until the length is reached, then cuts to exactly that length. Length
// 12 gives "step0 step1 " (two 6-character words); length 400 gives a long text that has to be
// elided.
QString taskOfLength(qsizetype length) {
    QString task;
    for (int word = 0; task.size() < length; ++word)
        task += u"step%1 "_s.arg(word);
    return task.left(length);
}

// Collects what Qt warns about while it lives.
class Warnings {
public:
    // The list is a single static shared by every instance, so it is cleared at construction; the
    // handler that was there before is kept and put back by the destructor.
    Warnings() {
        all().clear();
        previous_ = qInstallMessageHandler(&collect);
    }
    ~Warnings() { qInstallMessageHandler(previous_); }
    static QStringList& all() {
        static QStringList warnings;
        return warnings;
    }

private:
    // Debug and info messages are dropped, and every other type is kept. Nothing is passed on to
    // the previous handler while a Warnings lives.
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            all().append(message);
    }
    QtMessageHandler previous_;
};

} // namespace

TEST_F(PunchScreen, ALongTaskWrapsInAFewLinesAndEverythingStaysInTheWindow) {
    const QString taskOf69 = u"Prepare slides for the quarterly review meeting with the finance team"_s;
    // 69 characters fit within three lines untruncated; the 400-character task must be elided.
    ASSERT_EQ(taskOf69.size(), 69);
    struct Case {
        QString task;
        bool elided;
    };
    const Case cases[] = {{taskOf69, false}, {taskOfLength(400), true}};
    for (const Case& c : cases) {
        clockInWith(fixture, item(u"punchButton"_s), c.task);
        auto* task = item(u"openPunchTask"_s);
        ASSERT_NE(task, nullptr);
        // At 360, the minimum, and at 800: at most three lines, truncated only in the long case,
        // and every listed item lies wholly inside the window.
        for (const int width : {360, 800}) {
            wxtest::resizeWidth(window, width);
            EXPECT_EQ(minimumSize().width(), 360) << "at " << width;
            EXPECT_LE(task->property("lineCount").toInt(), 3) << "at " << width;
            EXPECT_EQ(task->property("truncated").toBool(), c.elided) << "at " << width;
            for (const QString& name : {u"workedClock"_s, u"shiftText"_s, u"syncBadge"_s, u"openPunchTask"_s,
                                        u"openPunchSince"_s, u"punchButton"_s, u"summary"_s, u"signOutButton"_s}) {
                const QRect area = wxtest::sceneRect(item(name));
                EXPECT_TRUE(QRect(0, 0, window->width(), window->height()).contains(area))
                    << name.toStdString() << " at " << width;
            }
            EXPECT_LE(minimumSize().height(), window->height());
        }
        // The accessible text holds the whole task even when the shown text is elided.
        EXPECT_EQ(wxtest::accessibleText(task), c.task) << "the whole task is read out";
        wxtest::screenshot(window, u"punch-long-task-%1"_s.arg(c.task.size()));

        // The whole task shows in a tool tip when the pointer rests on an elided one.
        QTest::mouseMove(window, wxtest::sceneRect(task).center());
        // Only an elided task gets a tool tip. It is searched among the QML engine's children
        // until a visible one appears, and its text must be the whole task.
        if (c.elided) {
            QObject* tip = nullptr;
            EXPECT_TRUE(wxtest::waitUntil([&] {
                // The tool tip that attached ToolTip properties show is the engine's one.
                for (QObject* object : qmlEngine(task)->findChildren<QObject*>())
                    if (object->inherits("QQuickToolTip") && object->property("visible").toBool())
                        tip = object;
                return tip != nullptr;
            }));
            EXPECT_EQ(tip ? tip->property("text").toString() : QString(), c.task);
        }
        // Clocks out and waits, so the next case starts from the form again.
        wxtest::run(fixture.store().clockOut());
        fixture.waitUntilIdle();
    }
}

// Counted as the service counts a task: in characters, an emoji one though it takes two
// UTF-16 units, and without the blanks around it.
TEST_F(PunchScreen, TheTaskFieldTakesAtMostTheServicesFiveHundredCharactersAndSaysSo) {
    // U+1F600 takes two UTF-16 units, so 498 of them fill 996 units yet count as 498 characters.
    const QString emoji = u"\U0001F600"_s;
    const QString letters = QString(498, u'x');
    struct Case {
        const char* what;
        QString before, typed, taken;
    };
    // Each case starts at 498 counted characters and types more: only two fit, making 500. For
    // example, "abcd" after 498 letters keeps "ab", and three emoji keep two. The leading blanks
    // are not counted.
    const Case cases[] = {
        {"letters", letters, u"abcd"_s, letters + u"ab"_s},
        {"after emoji", emoji.repeated(498), u"abcd"_s, emoji.repeated(498) + u"ab"_s},
        {"emoji typed", letters, emoji.repeated(3), letters + emoji.repeated(2)},
        {"blanks around", u"  "_s + letters, u"abcd"_s, u"  "_s + letters + u"ab"_s},
    };
    auto* field = item(u"taskField"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture.store().setTask(c.before);
        EXPECT_FALSE(shown(u"taskLimitNote"_s));
        field->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_End);
        // Each character goes as its own key event carrying text and no key code; toUcs4 keeps an
        // emoji as one character rather than two units.
        for (const char32_t character : c.typed.toUcs4())
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString::fromUcs4(&character, 1), Qt::NoModifier);
        EXPECT_EQ(field->property("text").toString().toStdString(), c.taken.toStdString());
        EXPECT_EQ(fixture.store().task().toStdString(), c.taken.toStdString()) << "the model holds what the field took";
        ASSERT_TRUE(shown(u"taskLimitNote"_s));
        EXPECT_TRUE(text(u"taskLimitNote"_s).contains(u"500"_s));
        expectInside(u"taskLimitNote"_s);

        // One backspace brings the count down to 499, which hides the note.
        QTest::keyClick(window, Qt::Key_Backspace);
        EXPECT_FALSE(shown(u"taskLimitNote"_s));
    }
}

// Two punches the service refused on replay: the count of refused punches and the model's
// error about them, one under the other, laid out without a polish loop.
TEST_F(PunchScreen, ARefusalAndTheRefusedCountAreReadableOneUnderTheOther) {
    // Created first, so the warnings of the whole test are collected, the layout at both widths
    // included.
    Warnings warnings;
    fixture.goOffline();
    fillInForm(0, u"Site visit"_s);
    punchAndWait();
    punchAndWait();
    ASSERT_EQ(fixture.store().queuedCount(), 2);
    fixture.server.start();
    const QByteArray refusal = R"({"error":"No longer open."})";
    // The replay of the two queued punches is answered with 422 and a JSON body carrying the
    // error.
    fixture.server.planFault(PlannedFault::answer(u"api/attendance/punch-batch"_s, 422, refusal, 2));
    fixture.network->yield(wx::NetworkState::online(false, false));
    ASSERT_TRUE(wxtest::waitUntil([&] { return fixture.store().refusedCount() == 2; }));
    ASSERT_TRUE(wxtest::waitUntil([&] { return shown(u"refusedNote"_s) && shown(u"errorText"_s); }));
    fixture.waitUntilIdle();

    for (const int width : {800, 360}) {
        wxtest::resizeWidth(window, width);
        // The items of the area's column: its messages.
        auto* content = item(u"messageArea"_s)->property("contentItem").value<QQuickItem*>();
        // The messages are the named, visible children of the first child of the area's content
        // item.
        QList<QQuickItem*> messages;
        for (QQuickItem* message : content->childItems().constFirst()->childItems())
            if (!message->objectName().isEmpty() && message->isVisible())
                messages.append(message);
        ASSERT_GE(messages.size(), 2) << "at " << width;
        // Each message needs a height above zero, and no two of them may overlap at either width.
        for (qsizetype i = 0; i < messages.size(); ++i) {
            const QRect area = wxtest::sceneRect(messages[i]);
            EXPECT_GT(area.height(), 0) << messages[i]->objectName().toStdString();
            for (qsizetype j = i + 1; j < messages.size(); ++j)
                EXPECT_FALSE(area.intersects(wxtest::sceneRect(messages[j])))
                    << messages[i]->objectName().toStdString() << " and " << messages[j]->objectName().toStdString()
                    << " at " << width;
        }
        // The error's top lies below the refused note's bottom, so the note comes first.
        EXPECT_GT(wxtest::sceneRect(item(u"errorText"_s)).top(), wxtest::sceneRect(item(u"refusedNote"_s)).bottom())
            << "the error under the note";
    }
    EXPECT_TRUE(text(u"errorText"_s).startsWith(u"2 queued punch"_s));
    wxtest::screenshot(window, u"punch-refused-and-error"_s);
    // None of the collected warnings may contain "Polish loop"; on failure, every collected
    // warning is printed.
    EXPECT_TRUE(Warnings::all().filter(u"Polish loop"_s).isEmpty()) << Warnings::all().join(u'\n').toStdString();
}

TEST_F(PunchScreen, EveryControlTabReachesShowsAFocusMark) {
    // Tab around the window's focus chain, one screenshot with each control focused.
    QList<QQuickItem*> reached;
    QList<QImage> shots;
    // At most 12 Tab presses; the loop stops early when the focus reaches an item it has already
    // reached, that is, when the chain has wrapped around.
    for (int step = 0; step < 12; ++step) {
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem* focused = window->activeFocusItem();
        ASSERT_NE(focused, nullptr);
        if (reached.contains(focused))
            break;
        reached.append(focused);
        shots.append(wxtest::screenshot(window, u"punch-focus-%1"_s.arg(step)));
    }
    ASSERT_TRUE(reached.contains(item(u"punchButton"_s))) << "Tab reaches the punch button";
    ASSERT_GE(reached.size(), 2);
    // A control looks different with the focus than once the focus has moved on.
    for (qsizetype i = 0; i < reached.size(); ++i) {
        const QImage& focused = shots[i];
        // Each shot is compared with the next one, and the last with the first. Within the item's
        // rectangle grown by 4 pixels and clipped to the image, some pixel must differ.
        const QImage& after = shots[(i + 1) % shots.size()];
        const QRect around = wxtest::sceneRect(reached[i]).adjusted(-4, -4, 4, 4).intersected(focused.rect());
        bool differs = false;
        for (int y = around.top(); y <= around.bottom() && !differs; ++y)
            for (int x = around.left(); x <= around.right() && !differs; ++x)
                differs = focused.pixel(x, y) != after.pixel(x, y);
        EXPECT_TRUE(differs) << "no focus mark on " << reached[i]->metaObject()->className() << " "
                             << reached[i]->objectName().toStdString();
    }
}

TEST_F(PunchScreen, ReturnOrEnterInTheTaskFieldClocksIn) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        fillInForm(0, u"Standup"_s);
        const auto before = fixture.requestsTo(u"api/attendance/clock-in"_s);
        // Enter is the keypad key, so it is sent with the keypad modifier.
        QTest::keyClick(window, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        ASSERT_TRUE(wxtest::waitUntil([&] { return fixture.store().isClockedIn(); })) << "key " << key;
        fixture.waitUntilIdle();
        EXPECT_EQ(fixture.requestsTo(u"api/attendance/clock-in"_s), before + 1) << "key " << key;
        // Clocks out and clears the task, so the next key starts from the same state and
        // fillInForm types the whole task again.
        wxtest::run(fixture.store().clockOut());
        fixture.waitUntilIdle();
        fixture.store().setTask({});
    }
}

// A second Return makes no second punch, whether it comes before the first one's work has
// started (a held key, a loaded machine) or while the punch runs.
TEST_F(PunchScreen, ASecondReturnInTheTaskFieldMakesNoSecondPunch) {
    const QString clockIn = u"api/attendance/clock-in"_s;
    const QString clockOut = u"api/attendance/clock-out"_s;
    for (const bool punchRunning : {false, true}) {
        SCOPED_TRACE(punchRunning ? "while the punch runs" : "before the loop turns");
        fillInForm(0, u"Standup"_s);
        const auto clockInsBefore = fixture.requestsTo(clockIn);
        const auto clockOutsBefore = fixture.requestsTo(clockOut);
        // The delay holds the clock-in open, so that in the running case the second Return falls
        // while the store is busy.
        fixture.server.planFault(PlannedFault::delay(clockIn, 800));
        if (punchRunning) {
            QTest::keyClick(window, Qt::Key_Return);
            ASSERT_TRUE(wxtest::waitUntil([&] { return fixture.store().isBusy(); }));
            QTest::keyClick(window, Qt::Key_Return);
        } else {
            // Both taken before the event loop turns (keyClick would turn it in between).
            for (int press = 0; press < 2; ++press) {
                // A press and a release for each Return, delivered straight to the window through
                // sendEvent.
                QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(window, &down);
                QCoreApplication::sendEvent(window, &up);
            }
        }
        fixture.waitUntilIdle();
        // Either way there is one clock-in and no clock-out, which a second punch would have made,
        // the user is still clocked in, and there is no error.
        EXPECT_EQ(fixture.requestsTo(clockIn), clockInsBefore + 1);
        EXPECT_EQ(fixture.requestsTo(clockOut), clockOutsBefore);
        EXPECT_TRUE(fixture.store().isClockedIn());
        EXPECT_EQ(fixture.store().lastError(), std::nullopt);
        wxtest::run(fixture.store().clockOut());
        fixture.waitUntilIdle();
        fixture.store().setTask({});
    }
}
