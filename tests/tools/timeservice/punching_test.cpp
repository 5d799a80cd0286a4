#include "servicefixture.h"

#include <QDate>
#include <QDateTime>

namespace {

// The local calendar date in ISO form, compared with a punch's work_date.
std::string today() { return QDate::currentDate().toString(Qt::ISODate).toStdString(); }

// Wall-clock seconds since the epoch with a millisecond fraction, the same unit as clock_in,
// clock_out and the batch "at" values; for example, 1500 ms gives 1.5.
double now() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

} // namespace

// The seeded demo user has three projects and the second user has one. The list follows seed
// order, and a project with no code or status comes back with only id and name.
TEST_F(ServiceTest, EachUserSeesTheirOwnProjectsInSeedOrder) {
    const Json projects = json(get(u"api/projects"_s, server.signIn(demo)))["projects"];
    ASSERT_EQ(projects.size(), 3u);
    EXPECT_EQ(projects[0]["project_code"], "OPS");
    EXPECT_EQ(projects[0]["name"], "Operations");
    EXPECT_EQ(projects[0]["status"], "active");
    EXPECT_EQ(projects[1]["name"], "Documentation");
    // The whole object is compared, so any extra member fails the check; the id is copied from the
    // answer because the service assigns ids.
    EXPECT_EQ(projects[2], (Json{{"id", projects[2]["id"]}, {"name", "Internal"}})) << "absent members are left out";

    const Json others = json(get(u"api/projects"_s, server.signIn(other)))["projects"];
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0]["name"], "Other work");
}

TEST_F(ServiceTest, ClockInAndOutShowInToday) {
    const QByteArray cookie = server.signIn(demo);
    // A day with no punches reports zero minutes, zero sessions and no punch member at all.
    EXPECT_EQ(json(get(u"api/attendance/today"_s, cookie)), (Json{{"day_minutes", 0}, {"sessions", 0}}));

    // Index 1 picks the second listed project rather than the default first one.
    const std::int64_t project = projectId(cookie, 1);
    // Taken before the request, so it bounds the stamped clock_in from below; the 1 ms slack
    // allows for the millisecond resolution of the times.
    const double before = now();
    // The task has blanks at both ends on purpose, because the service must store it untrimmed.
    const PlainReply in = post(u"api/attendance/clock-in"_s, dump({{"project_id", project}, {"task", "  Write docs "}}),
                               cookie);
    ASSERT_EQ(in.status, 200) << in.body.toStdString();
    const Json open = json(in)["punch"];
    EXPECT_EQ(open["status"], "open");
    EXPECT_EQ(open["work_date"], today());
    EXPECT_EQ(open["project_id"], project);
    EXPECT_EQ(open["task"], "  Write docs ") << "kept as sent";
    EXPECT_GE(open["clock_in"].get<double>(), before - 0.001);
    // An open punch has no clock_out member, rather than a null one.
    EXPECT_FALSE(open.contains("clock_out"));

    const Json running = json(get(u"api/attendance/today"_s, cookie));
    EXPECT_EQ(running["punch"], open);
    EXPECT_EQ(running["sessions"], 1);
    EXPECT_EQ(running["day_minutes"], 0) << "the running session is not booked yet";

    // Clock-out takes an empty object; no punch id is sent, so the service finds the open punch
    // from the session alone.
    const PlainReply out = post(u"api/attendance/clock-out"_s, "{}", cookie);
    ASSERT_EQ(out.status, 200) << out.body.toStdString();
    const Json closed = json(out)["punch"];
    EXPECT_EQ(closed["id"], open["id"]);
    EXPECT_EQ(closed["status"], "closed");
    EXPECT_GE(closed["clock_out"].get<double>(), open["clock_in"].get<double>());
    // The session lasted far less than a minute, so zero whole minutes are booked.
    EXPECT_EQ(closed["total_minutes"], 0);

    const Json done = json(get(u"api/attendance/today"_s, cookie));
    EXPECT_EQ(done["punch"], closed) << "today's latest punch once none is open";
    EXPECT_EQ(done["sessions"], 1);

    // The other user's day is untouched.
    EXPECT_EQ(json(get(u"api/attendance/today"_s, server.signIn(other))), (Json{{"day_minutes", 0}, {"sessions", 0}}));
}

// A clock-out with nothing open and a second clock-in on an open punch both get 409 with a fixed
// text, and the refused clock-in adds no session.
TEST_F(ServiceTest, PunchingTwiceInTheSameDirectionConflicts) {
    const QByteArray cookie = server.signIn(demo);
    const PlainReply closedOut = post(u"api/attendance/clock-out"_s, "{}", cookie);
    EXPECT_EQ(closedOut.status, 409);
    EXPECT_EQ(error(closedOut), "Not clocked in.");

    const QByteArray body = dump({{"project_id", projectId(cookie)}, {"task", "Ops"}});
    ASSERT_EQ(post(u"api/attendance/clock-in"_s, body, cookie).status, 200);
    const PlainReply again = post(u"api/attendance/clock-in"_s, body, cookie);
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(error(again), "Already clocked in.");
    EXPECT_EQ(json(get(u"api/attendance/today"_s, cookie))["sessions"], 1);
}

// Each bad clock-in body gets 400 with its own message. The "{}" case shows project_id is checked
// before task.
TEST_F(ServiceTest, ClockInInputIsChecked) {
    const QByteArray cookie = server.signIn(demo);
    const std::int64_t mine = projectId(cookie);
    const std::int64_t notMine = projectId(server.signIn(other));
    // Each tuple holds the body, the expected status and the expected error text. A digit string
    // or a fraction is refused as project_id, a task of only blanks counts as empty, and another
    // user's project reads exactly like one that does not exist.
    const std::vector<std::tuple<QByteArray, int, std::string>> cases = {
        {"not json", 400, "The body is not valid JSON."},
        {"{}", 400, "\"project_id\" must be a whole number."},
        {dump({{"project_id", std::to_string(mine)}, {"task", "t"}}), 400, "\"project_id\" must be a whole number."},
        {dump({{"project_id", 1.5}, {"task", "t"}}), 400, "\"project_id\" must be a whole number."},
        {dump({{"project_id", mine}}), 400, "\"task\" must be a string."},
        {dump({{"project_id", mine}, {"task", " \t "}}), 400, "\"task\" must not be empty."},
        {dump({{"project_id", notMine}, {"task", "t"}}), 400, "Unknown project."},
        {dump({{"project_id", 999999}, {"task", "t"}}), 400, "Unknown project."},
        {dump({{"project_id", mine}, {"task", std::string(501, 't')}}), 400,
         "\"task\" must be at most 500 characters."},
    };
    for (const auto& [body, status, message] : cases) {
        const PlainReply reply = post(u"api/attendance/clock-in"_s, body, cookie);
        EXPECT_EQ(reply.status, status) << body.toStdString();
        EXPECT_EQ(error(reply), message) << body.toStdString();
    }
    // Proves that none of the refused bodies opened a punch.
    EXPECT_EQ(json(get(u"api/attendance/today"_s, cookie))["sessions"], 0) << "nothing was clocked in";
    // An array body on clock-out is 400, while "{}" with nothing open is 409, so the body's shape
    // is checked before the punch state.
    EXPECT_EQ(post(u"api/attendance/clock-out"_s, "[]", cookie).status, 400);
}

// Tasks round-trip unchanged, and the 500 limit counts characters, not bytes or UTF-16 units: 500
// four-byte emoji pass, and 501 characters fail.
TEST_F(ServiceTest, ATaskIsKeptExactlyAsSentUpToFiveHundredCharacters) {
    const QByteArray cookie = server.signIn(demo);
    const std::int64_t mine = projectId(cookie);
    std::string emoji;
    for (int i = 0; i < 500; ++i)
        emoji += "\xF0\x9F\x93\x8B"; // one character, two UTF-16 units
    // The cases are a task with a prefix of three raw bytes that must not be stripped, a task with
    // blanks, 500 emoji (2000 bytes), and exactly 500 ASCII letters.
    const std::vector<std::string> tasks = {"\xEF\xBB\xBFReview", "  Ops \t", emoji, std::string(500, 't')};
    for (const std::string& task : tasks) {
        const PlainReply in = post(u"api/attendance/clock-in"_s, dump({{"project_id", mine}, {"task", task}}), cookie);
        ASSERT_EQ(in.status, 200) << error(in);
        EXPECT_EQ(json(in)["punch"]["task"], task);
        EXPECT_EQ(json(get(u"api/attendance/today"_s, cookie))["punch"]["task"], task) << "as stored";
        // Each task is clocked out before the next one, so the next clock-in is not refused with
        // 409.
        ASSERT_EQ(post(u"api/attendance/clock-out"_s, "{}", cookie).status, 200);
    }
    // 501 characters: the 500 emoji plus one letter.
    const PlainReply tooLong =
        post(u"api/attendance/clock-in"_s, dump({{"project_id", mine}, {"task", emoji + "t"}}), cookie);
    EXPECT_EQ(tooLong.status, 400);
    EXPECT_EQ(error(tooLong), "\"task\" must be at most 500 characters.");
}

// A punch sent online with its event id is applied once: sent again online it is answered
// with the same punch, and a queued copy of it in a batch is a duplicate.
TEST_F(ServiceTest, AnOnlinePunchsEventIdIsKnownToLaterCopies) {
    const QByteArray cookie = server.signIn(demo);
    const std::int64_t project = projectId(cookie);
    // The event_id lets the service recognise a later copy of this exact punch.
    const QByteArray clockIn = dump({{"project_id", project}, {"task", "Docs"}, {"event_id", "in-1"}});
    const PlainReply first = post(u"api/attendance/clock-in"_s, clockIn, cookie);
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    // A repeat with the same event id gets 200 and the stored punch, not the 409 that a plain
    // second clock-in gets.
    const PlainReply again = post(u"api/attendance/clock-in"_s, clockIn, cookie);
    ASSERT_EQ(again.status, 200) << again.body.toStdString();
    EXPECT_EQ(json(again)["punch"], json(first)["punch"]);

    const PlainReply out = post(u"api/attendance/clock-out"_s, R"({"event_id":"out-1"})", cookie);
    ASSERT_EQ(out.status, 200) << out.body.toStdString();
    // Queued copies of both punches with fresh "at" times; the event ids alone mark them as
    // already applied.
    const Json copies{{"punches",
                       {{{"event_id", "in-1"}, {"direction", "in"}, {"at", now()}, {"project_id", project},
                         {"task", "Docs"}},
                        {{"event_id", "out-1"}, {"direction", "out"}, {"at", now()}}}}};
    const Json results = json(post(u"api/attendance/punch-batch"_s, dump(copies), cookie))["results"];
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]["status"], "duplicate");
    EXPECT_EQ(results[1]["status"], "duplicate");
    // Repeating clock-out with out-1 returns the original closed punch, even though nothing is
    // open now.
    EXPECT_EQ(json(post(u"api/attendance/clock-out"_s, R"({"event_id":"out-1"})", cookie))["punch"], json(out)["punch"]);
    EXPECT_EQ(json(get(u"api/attendance/today"_s, cookie))["sessions"], 1);

    // Without an event id nothing is remembered; a bad one is refused.
    EXPECT_EQ(post(u"api/attendance/clock-out"_s, "{}", cookie).status, 409);
    // An empty event_id is refused with 400 rather than treated as absent.
    EXPECT_EQ(post(u"api/attendance/clock-in"_s, dump({{"project_id", project}, {"task", "D"}, {"event_id", ""}}), cookie)
                  .status,
              400);
}

// For each shift, the hook moves the service's clock, and the restart shows that the shift still
// holds afterwards. The stamped clock_in must lie between the local times before and after the
// call plus the shift, with 1 ms slack; for example, a shift of 600 and a call at time t stamps
// about t+600.
TEST_F(ServiceTest, TheTestHookShiftsTheServicesClockAcrossRestarts) {
    for (const double shift : {600.0, -600.0}) {
        server.shiftClock(shift);
        server.restart();
        const QByteArray cookie = server.signIn(demo);
        const double before = now();
        const PlainReply in = post(u"api/attendance/clock-in"_s, dump({{"project_id", projectId(cookie)}, {"task", "D"}}),
                                   cookie);
        const double after = now();
        ASSERT_EQ(in.status, 200) << in.body.toStdString();
        const double stamped = json(in)["punch"]["clock_in"].get<double>();
        EXPECT_GE(stamped, before + shift - 0.001);
        EXPECT_LE(stamped, after + shift + 0.001);
        // Closing the punch lets the next pass clock in again.
        ASSERT_EQ(post(u"api/attendance/clock-out"_s, "{}", cookie).status, 200);
    }
    // A shift_seconds value that is not a number is refused.
    EXPECT_EQ(server.send("PUT", u"test/clock"_s, R"({"shift_seconds":"soon"})").status, 400);
}
