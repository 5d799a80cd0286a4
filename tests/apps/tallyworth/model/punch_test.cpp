// Punching online with the local mirror, and offline into the outbox.
#include "signedin.h"

#include "tallyworth/model/caches.h"
#include "tallyworth/store/punchrecord.h"

#include "timeservice/testing/testserver.h"
#include "wexfield/core/jsoncoding.h"
#include "wexfield/store/databaserecord.h"

#include <nlohmann/json.hpp>
#include <wxtest/async.h>

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;
using modeltest::requestPaths;
using tallyworth::PunchEvent;
using tallyworth::PunchRecord;
using tallyworth::TimeStore;
using timeservice::testing::PlannedFault;

namespace {

// The test bodies rely on the signed-in fixture having a project selected: the first test
// dereferences selectedProjectID without a check.
class Punching : public modeltest::SignedIn {
protected:
    // Reads every row of the local punch mirror through the database's writer.
    QList<PunchRecord> mirrorRows() {
        return world.database().writer()->read(
            [](wx::Database& db) { return wx::fetchAll<PunchRecord>(db); });
    }
    QList<wx::PendingMutation> outboxRows() { return modeltest::outboxEntries(world.database()); }
    // Drops a table so that the next write to it fails; the name goes straight into the SQL, so
    // only the literal names used below are passed.
    void dropTable(const QString& table) {
        world.database().writer()->write(
            [&](wx::Database& db) { db.execute(u"DROP TABLE "_s + table); });
    }
};

} // namespace

TEST_F(Punching, ClockInNeedsAProjectAndATaskTheServiceTakes) {
    struct Case {
        std::optional<qint64> project;
        QString task;
        QString text;
    };
    const qint64 project = *model().selectedProjectID();
    const QString tooLong = u"Shorten the task to 500 characters before clocking in."_s;
    // A missing project is reported whatever the task. Tab, em space and no-break space all count
    // as blank. 501 x's is too long, and so are 501 emoji, which are 1,002 UTF-16 units but are
    // also over the limit when counted as 501 code points.
    const std::vector<Case> cases = {
        {std::nullopt, u""_s, u"Select a project before clocking in."_s},
        {std::nullopt, u"Docs"_s, u"Select a project before clocking in."_s},
        {project, u" \t\u2003\u00a0"_s, u"Add a task before clocking in."_s},
        {project, QString(501, u'x'), tooLong},
        {project, u"\U0001F600"_s.repeated(501), tooLong},
    };
    // Every refusal happens before any request, so busy never toggles and nothing reaches the
    // server.
    QSignalSpy busy(&model(), &TimeStore::isBusyChanged);
    for (const Case& c : cases) {
        model().setSelectedProjectID(c.project);
        model().setTask(c.task);
        wxtest::run(model().clockIn());
        EXPECT_EQ(model().lastError(), c.text);
    }
    EXPECT_EQ(busy.count(), 0);
    EXPECT_TRUE(requestPaths(server).isEmpty());
}

TEST_F(Punching, OnlinePunchesComeFromTodaysStatusAndAreMirrored) {
    model().setTask(u"  Write docs\t"_s);
    QList<bool> busy;
    QStringList requestsWhenDone;
    // Records each busy change and, at the moment busy turns false, the requests made so far; this
    // shows that today's status is read before the punch ends.
    QObject::connect(&model(), &TimeStore::isBusyChanged, [&] {
        busy.push_back(model().isBusy());
        if (!model().isBusy())
            requestsWhenDone = requestPaths(server);
    });

    wxtest::run(model().clockIn());

    EXPECT_EQ(busy, (QList<bool>{true, false}));
    EXPECT_EQ(requestsWhenDone,
              (QStringList{u"api/attendance/clock-in"_s, u"api/attendance/today"_s}));
    const auto clockIn = server.requests().first();
    nlohmann::json sentBody = nlohmann::json::parse(clockIn.body.toStdString());
    // event_id differs on every run, so it is checked for presence and then removed, leaving the
    // rest of the body to be compared exactly.
    EXPECT_FALSE(sentBody.value("event_id", "").empty()) << "the punch's event id goes along";
    sentBody.erase("event_id");
    const nlohmann::json expected{{"project_id", *model().selectedProjectID()},
                                  {"task", "Write docs"}};
    EXPECT_EQ(sentBody, expected);
    // Only the task that is sent is trimmed; the task the model holds keeps its blanks.
    EXPECT_EQ(model().task(), u"  Write docs\t"_s);
    ASSERT_TRUE(model().openPunch());
    const tallyworth::ServerPunch open = *model().openPunch();
    EXPECT_EQ(open.status, u"open"_s);
    EXPECT_EQ(open.task, u"Write docs"_s);
    EXPECT_TRUE(model().isClockedIn());
    EXPECT_EQ(model().lastError(), std::nullopt);
    const double now = wx::secondsSince1970(std::chrono::system_clock::now());
    // 90 seconds into the open session, the worked time is the day's minutes in seconds plus 90.
    EXPECT_NEAR(model().workedToday(wx::dateFromSecondsSince1970(open.clockIn + 90)),
                double(model().dayMinutes()) * 60 + 90, 1e-3);
    EXPECT_NEAR(open.clockIn, now, 60);

    QList<PunchRecord> rows = mirrorRows();
    ASSERT_EQ(rows.size(), 1);
    // A mirrored online punch is keyed by the service's session id plus "-in" or "-out".
    EXPECT_EQ(rows[0].eventId, QString::number(open.id) + u"-in"_s);
    EXPECT_EQ(rows[0].direction, u"in"_s);
    EXPECT_NEAR(wx::secondsSince1970(rows[0].at), open.clockIn, 1e-3);

    // The answer comes well after the service stamped the clock-out: the mirror must
    // carry the service's time, not the clock's when the answer arrived.
    server.planFault(PlannedFault::delay(u"api/attendance/clock-out"_s, 400));
    // The answer is held for 400 ms, so a time taken on arrival would differ from the service's
    // clock-out by about that much, well over the 1 ms allowed below.
    wxtest::run(model().clockOut());

    EXPECT_EQ(model().openPunch(), std::nullopt);
    EXPECT_FALSE(model().isClockedIn());
    EXPECT_GE(model().sessions(), 1);
    rows = mirrorRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].eventId, QString::number(open.id) + u"-out"_s);
    EXPECT_EQ(rows[1].direction, u"out"_s);
    const QList<modeltest::WorkSession> sessions = modeltest::workSessions(server);
    ASSERT_EQ(sessions.size(), 1);
    ASSERT_TRUE(sessions[0].clockOut);
    EXPECT_NEAR(wx::secondsSince1970(rows[1].at), *sessions[0].clockOut, 1e-3);
}

// Unlike the tab and the other blanks that are refused above, a lone line break passes the check
// and is sent as typed.
TEST_F(Punching, ALineBreakIsNoBlankForTheTask) {
    model().setTask(u"\n"_s);
    wxtest::run(model().clockIn());
    const auto requests = server.requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.first().path, u"api/attendance/clock-in"_s);
    EXPECT_EQ(nlohmann::json::parse(requests.first().body.toStdString())["task"], "\n");
}

// The service counts a task's characters as code points, after the blanks around it.
TEST_F(Punching, ATaskOfUpTo500CharactersIsBooked) {
    const QString longest(500, u'x');
    // Passes at exactly 500 code points, even though that is 1,000 UTF-16 units.
    const QString emoji = u"\U0001F600"_s.repeated(500); // 1,000 UTF-16 units
    const QList<QPair<QString, QString>> cases = {
        {longest, longest}, {emoji, emoji}, {u"  "_s + longest + u"\t"_s, longest}};
    for (const auto& [typed, booked] : cases) {
        model().setTask(typed);
        wxtest::run(model().clockIn());
        EXPECT_EQ(model().lastError(), std::nullopt);
        ASSERT_TRUE(model().openPunch());
        EXPECT_EQ(model().openPunch()->task, booked);
        // Each case clocks out again, so that the next clock-in is accepted.
        wxtest::run(model().clockOut());
        ASSERT_FALSE(model().isClockedIn());
    }
    EXPECT_EQ(modeltest::workSessionCount(server), cases.size());
}

// The first case clocks out without being clocked in and shows the service's own text. In the
// second, the refresh of today that follows fails with a 404, and its error replaces that text.
TEST_F(Punching, ARejectedPunchShowsWhyAndRefreshesToday) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString text;
    };
    const std::vector<Case> cases = {
        {"the service's own text", [] {}, u"Not clocked in."_s},
        {"a failing refresh of today replaces the text",
         [&] {
             server.planFault(
                 PlannedFault::answer(u"api/attendance/today"_s, 404, R"({"error":"gone"})"));
         },
         u"http(status: 404, body: 16 bytes)"_s},
    };
    for (const Case& c : cases) {
        c.arrange();
        // Requests are cleared for each case, so the path list below belongs to that case alone.
        server.clearRequests();
        wxtest::run(model().clockOut());
        EXPECT_EQ(model().lastError(), c.text) << c.what;
        EXPECT_EQ(requestPaths(server),
                  (QStringList{u"api/attendance/clock-out"_s, u"api/attendance/today"_s}))
            << c.what;
        EXPECT_FALSE(model().isBusy()) << c.what;
        // A refused punch is neither queued nor mirrored.
        EXPECT_EQ(model().queuedCount(), 0) << c.what;
    }
    EXPECT_TRUE(mirrorRows().isEmpty());
}

TEST_F(Punching, AFailingMirrorIsNotShown) {
    // Without the mirror table the mirror write fails, yet the punch shows no error and stays
    // open.
    dropTable(u"punch"_s);
    wxtest::run(model().clockIn());
    EXPECT_EQ(model().lastError(), std::nullopt);
    EXPECT_TRUE(model().openPunch());
}

TEST_F(Punching, OfflineClockInIsStampedQueuedAndCountsAsClockedIn) {
    model().setTask(u"  Docs  "_s);
    model().setSelectedProjectID(std::nullopt);
    // A refused clock-in leaves an error, so the check below shows that the queued punch clears
    // it.
    wxtest::run(model().clockIn()); // refused: leaves a text that the queued punch clears
    ASSERT_TRUE(model().lastError());
    model().setSelectedProjectID(model().projects().last().id);
    server.stop();
    const double before = wx::secondsSince1970(std::chrono::system_clock::now());

    wxtest::run(model().clockIn());

    const double after = wx::secondsSince1970(std::chrono::system_clock::now());
    EXPECT_EQ(model().lastError(), std::nullopt);
    EXPECT_FALSE(model().isBusy());
    ASSERT_TRUE(model().queuedOpenEvent());
    const PunchEvent event = *model().queuedOpenEvent();
    // The open session shown is the queued clock-in, which has no id at the service yet.
    ASSERT_TRUE(model().openPunch());
    // A queued clock-in has no service id yet, so its id reads as 0 and its clock-in time is the
    // stamp.
    EXPECT_EQ(model().openPunch()->id, 0);
    EXPECT_EQ(model().openPunch()->clockIn, event.at);
    EXPECT_EQ(model().openPunch()->task, u"Docs"_s);
    EXPECT_EQ(event.direction, u"in"_s);
    EXPECT_EQ(event.projectId, model().projects().last().id);
    EXPECT_EQ(event.task, u"Docs"_s);
    EXPECT_GE(event.at, before);
    EXPECT_LE(event.at, after);
    // The event id is 36 characters long and all uppercase.
    EXPECT_EQ(event.eventId.size(), 36);
    EXPECT_EQ(event.eventId, event.eventId.toUpper());
    EXPECT_TRUE(model().isClockedIn());
    EXPECT_EQ(model().queuedCount(), 1);
    // The clock runs from the stamped time.
    EXPECT_NEAR(model().workedToday(wx::dateFromSecondsSince1970(event.at + 90)),
                double(model().dayMinutes()) * 60 + 90, 1e-3);
    // Before the stamp the open session adds nothing, so the worked time is exactly the day's
    // minutes in seconds.
    EXPECT_EQ(model().workedToday(wx::dateFromSecondsSince1970(event.at - 90)),
              double(model().dayMinutes()) * 60);

    const QList<wx::PendingMutation> entries = outboxRows();
    ASSERT_EQ(entries.size(), 1);
    const wx::PendingMutation& entry = entries.first();
    // The outbox entry has its own id, while its entity id and idempotency key are both the event
    // id.
    EXPECT_NE(entry.id, event.eventId);
    EXPECT_EQ(entry.entity, u"punch"_s);
    EXPECT_EQ(entry.entityID, event.eventId);
    EXPECT_EQ(entry.idempotencyKey, event.eventId);
    EXPECT_EQ(entry.endpoint, u"api/attendance/punch-batch"_s);
    EXPECT_EQ(entry.method, u"POST"_s);
    EXPECT_EQ(entry.baseVersion, std::nullopt);
    EXPECT_EQ(entry.attempts, 0);
    EXPECT_EQ(entry.state, wx::PendingMutation::State::pending);
    EXPECT_GE(wx::secondsSince1970(entry.createdAt), event.at - 0.001);
    ASSERT_TRUE(entry.payload);
    EXPECT_EQ(wx::JSONCoding::decoder().decode<PunchEvent>(*entry.payload), event);
    // A clock-in's payload has five fields; a clock-out's has three (see below).
    EXPECT_EQ(nlohmann::json::parse(entry.payload->toStdString()).size(), 5u);
    // The same payload is cached under queuedOpenKey; the restart below reads it back from there.
    EXPECT_EQ(world.defaults().data(tallyworth::caches::queuedOpenKey), entry.payload);

    // A restart brings the queued clock-in back from the cache.
    const TimeStore& restarted = world.open();
    EXPECT_EQ(restarted.phase(), TimeStore::Phase::ready);
    EXPECT_EQ(restarted.queuedOpenEvent(), event);
    EXPECT_EQ(restarted.queuedCount(), 1);
    EXPECT_TRUE(restarted.isClockedIn());
}

TEST_F(Punching, OfflineClockOutEndsTheQueuedClockIn) {
    server.stop();
    wxtest::run(model().clockIn());
    ASSERT_TRUE(model().queuedOpenEvent());
    wxtest::run(model().clockOut());

    EXPECT_EQ(model().queuedOpenEvent(), std::nullopt);
    EXPECT_FALSE(model().isClockedIn());
    // The clock-out queues behind the clock-in, making two entries, and clears the cached open
    // event.
    EXPECT_EQ(model().queuedCount(), 2);
    EXPECT_EQ(world.defaults().data(tallyworth::caches::queuedOpenKey), std::nullopt);
    const QList<wx::PendingMutation> entries = outboxRows();
    ASSERT_EQ(entries.size(), 2);
    const nlohmann::json out = nlohmann::json::parse(entries[1].payload->toStdString());
    // A clock-out carries only direction, event_id and a fractional at, with no project or task.
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(out["direction"], "out");
    EXPECT_EQ(out["event_id"], entries[1].entityID.toStdString());
    EXPECT_TRUE(out["at"].is_number_float());
}

TEST_F(Punching, AnOutboxThatCannotTakeThePunchLeavesEverythingAsItWas) {
    server.stop();
    // Without the outbox table queuing fails, and the punch leaves no trace: no queued event, no
    // cache entry, and busy is false again.
    dropTable(u"pending_mutation"_s);
    wxtest::run(model().clockIn());
    ASSERT_TRUE(model().lastError());
    EXPECT_TRUE(model().lastError()->startsWith(u"Could not queue the punch: SQLite error"_s))
        << model().lastError()->toStdString();
    EXPECT_EQ(model().queuedOpenEvent(), std::nullopt);
    EXPECT_EQ(model().queuedCount(), 0);
    EXPECT_EQ(world.defaults().data(tallyworth::caches::queuedOpenKey), std::nullopt);
    EXPECT_FALSE(model().isBusy());
}
