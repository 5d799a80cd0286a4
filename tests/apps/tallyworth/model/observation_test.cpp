// Change notification, the derived values, and what QML reads and writes.
#include "modelworld.h"
#include "servicelog.h"

#include "timeservice/testing/testserver.h"

#include <wxtest/async.h>

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;
using modeltest::ModelWorld;
using tallyworth::TimeStore;
using timeservice::testing::PlannedFault;
using timeservice::testing::TestServer;

namespace {

// Builds the body of today's status: the punch is spliced in as raw JSON, so "null" gives no
// punch. The booked minutes default to 30 and the session count is always 1.
QByteArray todayWith(const QByteArray& punch, int minutes = 30) {
    return R"({"punch":)" + punch + R"(,"day_minutes":)" + QByteArray::number(minutes) +
           R"(,"sessions":1})";
}

// Builds one punch as JSON. The clock-in is written with three decimals, and the status is passed
// through as given, so a differently cased status can be tested.
QByteArray openPunch(int id, double clockIn, const char* status = "open") {
    return R"({"id":)" + QByteArray::number(id) + R"(,"work_date":"2024-05-06","clock_in":)" +
           QByteArray::number(clockIn, 'f', 3) + R"(,"status":")" + status + R"(","task":"Docs"})";
}

// Each test starts with the shared cookies cleared and the model opened. answerToday and
// answerProjects plan a single 200 answer and then run the refresh, so the model takes exactly
// that body.
class Observation : public ::testing::Test {
protected:
    TimeStore& model() { return world.model(); }
    void answerToday(const QByteArray& body) {
        server.planFault(PlannedFault::answer(u"api/attendance/today"_s, 200, body));
        wxtest::run(model().refreshToday());
    }
    void answerProjects(const QByteArray& body) {
        server.planFault(PlannedFault::answer(u"api/projects"_s, 200, body));
        wxtest::run(model().refreshProjects());
    }

    TestServer server;
    // This is initialised from the server's base URL, so it must stay declared after the server.
    ModelWorld world{server.baseURL()};
    void SetUp() override {
        modeltest::clearSharedCookies();
        world.open();
    }
};

} // namespace

// Composed and decomposed "Café" count as equal: the second set replaces the stored text but sends
// no notice. For the selection, 7, 7 and then none give two notices.
TEST_F(Observation, AnEqualValueIsStoredWithoutNotice) {
    QSignalSpy task(&model(), &TimeStore::taskChanged);
    QSignalSpy selection(&model(), &TimeStore::selectedProjectIDChanged);
    model().setTask(u"Caf\u00e9"_s);
    model().setTask(u"Cafe\u0301"_s); // the same text, decomposed
    EXPECT_EQ(task.count(), 1);
    EXPECT_EQ(model().task(), u"Cafe\u0301"_s);
    model().setSelectedProjectID(7);
    model().setSelectedProjectID(7);
    model().setSelectedProjectID(std::nullopt);
    EXPECT_EQ(selection.count(), 2);
}

// The same list twice gives one notice. A changed status counts as a change, and so does an empty
// project_code where there was none. The automatic selection of the first project, 1, survives the
// later lists.
TEST_F(Observation, AProjectListNotifiesWhenAnyFieldOfAProjectChanges) {
    QSignalSpy projects(&model(), &TimeStore::projectsChanged);
    const QByteArray active =
        R"({"projects":[{"id":1,"name":"Ops","status":"active"},{"id":2,"name":"Docs"}]})";
    answerProjects(active);
    answerProjects(active);
    EXPECT_EQ(projects.count(), 1);
    answerProjects(
        R"({"projects":[{"id":1,"name":"Ops","status":"closed"},{"id":2,"name":"Docs"}]})");
    EXPECT_EQ(projects.count(), 2);
    answerProjects(
        R"({"projects":[{"id":1,"name":"Ops","status":"closed"},{"id":2,"name":"Docs","project_code":""}]})");
    EXPECT_EQ(projects.count(), 3);
    EXPECT_EQ(model().selectedProjectID(), 1);
}

// A selection that is absent from the list, or made while the list is empty, is kept. The empty
// list is still cached, as "[]".
TEST_F(Observation, AProjectRefreshKeepsAnEarlierSelection) {
    model().setSelectedProjectID(99);
    answerProjects(R"({"projects":[{"id":1,"name":"Ops"}]})");
    EXPECT_EQ(model().selectedProjectID(), 99);
    answerProjects(R"({"projects":[]})");
    EXPECT_TRUE(model().projects().isEmpty());
    EXPECT_EQ(model().selectedProjectID(), 99);
    EXPECT_EQ(world.defaults().data(u"tallyworth.projectsCache"_s), QByteArray("[]"));
}

// The same punch twice notifies once. Punch 2 makes a second notice, but clocked-in only changed
// once, from false to true. The worked time at 1700000160 is the 30 booked minutes (1800 s) plus
// the 60 s since punch 2's clock-in at 1700000100, which makes 1860.
TEST_F(Observation, TodayTakesOnlyAnOpenPunchAndClockedInFollowsIt) {
    QSignalSpy punch(&model(), &TimeStore::openPunchChanged);
    QSignalSpy clockedIn(&model(), &TimeStore::isClockedInChanged);
    answerToday(todayWith(openPunch(1, 1700000000)));
    answerToday(todayWith(openPunch(1, 1700000000)));
    EXPECT_EQ(punch.count(), 1);
    answerToday(todayWith(openPunch(2, 1700000100)));
    EXPECT_EQ(punch.count(), 2);
    EXPECT_EQ(clockedIn.count(), 1);
    EXPECT_TRUE(model().isClockedIn());
    EXPECT_EQ(model().workedToday(wx::dateFromSecondsSince1970(1700000160)), 30 * 60 + 60);

    // None of these count as an open punch: a status of "Open" (not matched, since the case
    // differs), a null punch, and a body with no punch at all.
    for (const QByteArray& other :
         {todayWith(openPunch(2, 1700000100, "Open")), todayWith("null", 45),
          QByteArray(R"({"day_minutes":45,"sessions":2})")}) {
        answerToday(other);
        EXPECT_EQ(model().openPunch(), std::nullopt) << other.toStdString();
        EXPECT_FALSE(model().isClockedIn());
    }
    // Clocked-in drops only once across the three bodies. The last body sets the minutes and
    // sessions; with no open punch, the worked time is the 45 booked minutes alone, 2700 s.
    EXPECT_EQ(clockedIn.count(), 2);
    EXPECT_EQ(model().dayMinutes(), 45);
    EXPECT_EQ(model().sessions(), 2);
    EXPECT_EQ(model().workedToday(std::chrono::system_clock::now()), 45 * 60);
}

// The worked-time notice follows the booked minutes and the open punch, but not unrelated fields
// such as the task.
TEST_F(Observation, TheWorkedTimeIsAnnouncedWhenAnyOfItsInputsChanges) {
    QSignalSpy worked(&model(), &TimeStore::workedTodayChanged);
    answerToday(todayWith("null", 30));
    EXPECT_EQ(worked.count(), 1) << "booked minutes";
    answerToday(todayWith("null", 30));
    EXPECT_EQ(worked.count(), 1) << "nothing changed";
    answerToday(todayWith(openPunch(1, 1700000000), 30));
    EXPECT_EQ(worked.count(), 2) << "an open punch";
    answerToday(todayWith(openPunch(1, 1700000000), 45));
    EXPECT_EQ(worked.count(), 3);
    model().setTask(u"Unrelated"_s);
    EXPECT_EQ(worked.count(), 3);
}

// With the server stopped, the refresh fails as offline and leaves the earlier error in place. An
// HTTP 404 from a running server replaces it with the status text.
TEST_F(Observation, TodaysFailuresAreShownUnlessTheNetworkIsGone) {
    model().setLastError(u"earlier"_s);
    server.stop();
    wxtest::run(model().refreshToday());
    EXPECT_EQ(model().lastError(), u"earlier"_s);
    server.start();
    server.planFault(PlannedFault::answer(u"api/attendance/today"_s, 404, "<html>Not Found</html>"));
    wxtest::run(model().refreshToday());
    ASSERT_TRUE(model().lastError());
    EXPECT_TRUE(model().lastError()->startsWith(u"http(status: 404"_s))
        << model().lastError()->toStdString();
}

// Read through the meta-object, as QML would read it. Before any status arrives, the punch and the
// user read as invalid values.
TEST_F(Observation, TheOpenPunchAndTheUserReachQMLAsTypedValues) {
    const auto openPunch = [&] {
        return model().property("openPunch").value<tallyworth::ServerPunchValue>();
    };
    EXPECT_FALSE(openPunch().valid());
    EXPECT_FALSE(openPunch().clockIn().isValid());
    EXPECT_FALSE(model().property("user").value<tallyworth::TimeUserValue>().valid());

    answerToday(todayWith(
        R"({"id":4,"work_date":"2024-05-06","clock_in":1700000000.5,"clock_out":1700003600,)"
        R"("break_minutes":0,"total_minutes":60,"status":"open","project_id":9,"task":""})"));
    ASSERT_TRUE(openPunch().valid());
    EXPECT_EQ(openPunch().id(), 4);
    EXPECT_EQ(openPunch().workDate(), u"2024-05-06"_s);
    // The clock-in of 1700000000.5 s keeps its fraction: it reads as 1700000000500 ms.
    EXPECT_EQ(openPunch().clockIn().toMSecsSinceEpoch(), 1700000000500);
    EXPECT_EQ(openPunch().clockOut().toDateTime().toSecsSinceEpoch(), 1700003600);
    EXPECT_EQ(openPunch().breakMinutes(), QVariant(qint64(0)));
    EXPECT_EQ(openPunch().totalMinutes(), QVariant(qint64(60)));
    EXPECT_EQ(openPunch().status(), u"open"_s);
    EXPECT_EQ(openPunch().projectId(), QVariant(qint64(9)));
    EXPECT_EQ(openPunch().task(), QVariant(u""_s)) << "an empty task is still a task";

    // A punch that carries only the required fields; every optional field then reads as an invalid
    // QVariant.
    answerToday(
        todayWith(R"({"id":5,"work_date":"2024-05-06","clock_in":1700000000,"status":"open"})"));
    ASSERT_TRUE(openPunch().valid());
    for (const QVariant& absent :
         {openPunch().clockOut(), openPunch().breakMinutes(), openPunch().totalMinutes(),
          openPunch().projectId(), openPunch().task()})
        EXPECT_FALSE(absent.isValid()) << "absent reads as undefined";
}

// A QML object bound to the model checks that properties, the project list model, the invokable
// workedToday and the writable form fields all work from QML.
TEST_F(Observation, QMLReadsTheStateAndWritesTheForm) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        import QtQml.Models
        QtObject {
            property var store
            property string name: store.user.valid ? store.user.name : "nobody"
            property Instantiator rows: Instantiator {
                model: store.projects
                delegate: QtObject {
                    required property string name
                    required property var projectCode
                }
            }
            property int projectCount: rows.count
            property string firstProject: projectCount > 0 ? rows.objectAt(0).name : ""
            property var firstCode: projectCount > 0 ? rows.objectAt(0).projectCode : null
            property bool hasError: store.lastError !== undefined
            property string error: hasError ? store.lastError : ""
            property bool clockedIn: store.isClockedIn
            property bool hasTask: store.openPunch.valid && store.openPunch.task !== undefined
            property var since: store.openPunch.valid ? store.openPunch.clockIn : null
            property bool ready: store.isReady
            function worked() { return store.workedToday(new Date(1700000160000)) }
            function choose(id) { store.selectedProjectID = id }
            function type(text) { store.task = text }
        })",
                      QUrl(u"qrc:/observation.qml"_s));
    // The store is set as an initial property, so the bindings never see it undefined; the view is
    // owned here.
    std::unique_ptr<QObject> view(component.createWithInitialProperties(
        {{u"store"_s, QVariant::fromValue<QObject*>(&model())}}));
    ASSERT_TRUE(view) << component.errorString().toStdString();
    EXPECT_EQ(view->property("name").toString(), u"nobody"_s);
    EXPECT_FALSE(view->property("hasError").toBool());

    answerProjects(
        R"({"projects":[{"id":5,"name":"Ops","project_code":"OPS"},{"id":6,"name":"Docs"}]})");
    EXPECT_EQ(view->property("projectCount").toInt(), 2);
    EXPECT_EQ(view->property("firstProject").toString(), u"Ops"_s);
    EXPECT_EQ(view->property("firstCode").toString(), u"OPS"_s);

    answerToday(todayWith(openPunch(3, 1700000000)));
    EXPECT_TRUE(view->property("clockedIn").toBool());
    EXPECT_TRUE(view->property("hasTask").toBool());
    EXPECT_EQ(view->property("since").toDateTime().toSecsSinceEpoch(), 1700000000);
    QVariant worked;
    QMetaObject::invokeMethod(view.get(), "worked", Q_RETURN_ARG(QVariant, worked));
    // new Date(1700000160000) is 160 s after the clock-in at 1700000000; adding the 30 booked
    // minutes gives 1800 + 160 = 1960.
    EXPECT_DOUBLE_EQ(worked.toDouble(), 30 * 60 + 160);

    // An empty error is still an error: it is not undefined, so hasError is true while the text is
    // empty.
    model().setLastError(u""_s);
    EXPECT_TRUE(view->property("hasError").toBool());
    EXPECT_EQ(view->property("error").toString(), u""_s);

    QMetaObject::invokeMethod(view.get(), "choose", Q_ARG(QVariant, QVariant(6)));
    EXPECT_EQ(model().selectedProjectID(), 6);
    // An invalid QVariant written from QML clears the selection.
    QMetaObject::invokeMethod(view.get(), "choose", Q_ARG(QVariant, QVariant()));
    EXPECT_EQ(model().selectedProjectID(), std::nullopt);
    QMetaObject::invokeMethod(view.get(), "type", Q_ARG(QVariant, QVariant(u"Review"_s)));
    EXPECT_EQ(model().task(), u"Review"_s);
}
