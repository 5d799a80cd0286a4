// No punch lost, doubled or misplaced: a time clock is killed (SIGKILL) at random moments
// while it queues punches offline, while it replays them and while it punches against a
// service that drops answers after applying them, answers bursts of 503 or stops and
// starts with the network up; each time it is started again, often while clocked in with
// the service out of reach. The service's clock runs ten minutes ahead of or behind the
// device's. A second person signs in on the same installation between rounds. When a last
// replay has finished, the service's own sessions hold every punch stamped, online or
// queued, exactly once, in stamped order, without overlaps, all on the person who stamped
// them, each session made of its clock-in and (but for the last) its clock-out, and
// nothing is refused. TALLYWORTH_RELIABILITY_ROUNDS sets the number of rounds,
// TALLYWORTH_RELIABILITY_SEED the seed.
#include "modelworld.h"
#include "servicelog.h"

#include "tallyworth/api/punchevent.h"
#include "tallyworth/model/punchqueue.h"

#include "timeservice/testing/testserver.h"
#include "wexfield/core/jsoncoding.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <random>

using namespace Qt::Literals::StringLiterals;
using timeservice::testing::PlannedFault;
using timeservice::testing::TestServer;

namespace {

constexpr int defaultRounds = 4; // one of each kind of round
constexpr int punchesPerRound = 10;
// How far the service's own stamp of an online punch may lie from the app's stamp of it.
constexpr double stampSlack = 1.0;

int rounds() {
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("TALLYWORTH_RELIABILITY_ROUNDS", &ok);
    return ok && wanted > 0 ? wanted : defaultRounds;
}

// TALLYWORTH_RELIABILITY_SEED repeats a run; without it each run takes a fresh seed.
unsigned seedOfRun() {
    bool ok = false;
    const uint wanted = qEnvironmentVariable("TALLYWORTH_RELIABILITY_SEED").toUInt(&ok);
    return ok ? wanted : std::random_device{}();
}

struct Run {
    bool killed = false;
    int exitCode = -1;
};

// Runs the punch client, does `during` once its work began, and kills it killAfter after
// that when it is still running then.
Run runPunchClient(const QStringList& arguments, std::chrono::milliseconds killAfter,
                   const std::function<void()>& during = {}) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(PUNCHCLIENT_PROGRAM), arguments);
    EXPECT_TRUE(process.waitForStarted());
    while (!process.canReadLine() && process.waitForReadyRead(30000)) {
    }
    EXPECT_EQ(process.readLine(), QByteArray("started\n"));
    if (during)
        during();
    Run run;
    if (!process.waitForFinished(int(killAfter.count()))) {
        process.kill();
        process.waitForFinished();
        run.killed = true;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (!run.killed) {
        EXPECT_EQ(run.exitCode, 0) << arguments.first().toStdString();
    }
    return run;
}

// A punch stamped by the app; the service stamps an online one itself.
struct Stamped {
    QString direction;
    std::optional<double> at;
};

} // namespace

TEST(Reliability, NoPunchIsLostDoubledOrMisplacedWhenTheAppIsKilled) {
    modeltest::clearSharedCookies();
    timeservice::SeedUser other = timeservice::testing::demoUser();
    other.email = u"lee@tallyworth.test"_s;
    TestServer server({timeservice::testing::demoUser(), other});
    const timeservice::SeedUser& user = server.users()[0];
    const timeservice::SeedUser& colleague = server.users()[1];
    const QByteArray cookie = server.signIn(user);
    const auto projects = nlohmann::json::parse(
        server.send("GET", u"api/projects"_s, {}, {{"Cookie", cookie}}).body.toStdString());
    const QString project = QString::number(projects["projects"][0]["id"].get<qint64>());

    QTemporaryDir folder;
    const QString databasePath = folder.filePath(u"tallyworth.sqlite"_s);
    const QString serviceURL = server.baseURL().toString();
    const QString count = QString::number(punchesPerRound);
    const QStringList queueArgs = {
        u"queue"_s, folder.path(), modeltest::unreachableURL().toString(),
        user.email, project,       count};
    const QStringList replayArgs = {u"replay"_s, folder.path(), serviceURL, user.email,
                                    user.password};
    const QStringList colleagueArgs = {u"replay"_s, folder.path(), serviceURL, colleague.email,
                                       colleague.password};
    const QStringList punchArgs = {u"punch"_s,    folder.path(), serviceURL, user.email,
                                   user.password, project,       count};
    const QStringList clockInArgs = {u"punch"_s,    folder.path(), serviceURL, user.email,
                                     user.password, project,       u"1"_s};

    const unsigned seed = seedOfRun();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> killAfterMs(0, 250);
    std::uniform_int_distribution<int> punchKillAfterMs(50, 1500);
    std::uniform_int_distribution<int> pauseMs(0, 300);
    const double clockShift = seed % 2 == 0 ? 600 : -600;
    server.shiftClock(clockShift);

    // Every punch that reached the outbox, seen there or in a batch the service received
    // (a punch queued and sent within one run never shows in the outbox between runs).
    QMap<QString, Stamped> stamped;
    const auto note = [&](const tallyworth::PunchEvent& event) {
        stamped.insert(event.eventId, {event.direction, event.at});
    };
    // An online punch: its event id is in the body, its moment is the service's.
    const auto noteOnline = [&](const QString& eventId, const QString& direction) {
        if (!stamped.contains(eventId))
            stamped.insert(eventId, {direction, std::nullopt});
    };
    const auto collectStamped = [&] {
        for (const auto& entry : modeltest::outboxEntries(wx::DatabaseManager(databasePath)))
            note(wx::JSONCoding::decoder().decode<tallyworth::PunchEvent>(*entry.payload));
        for (const auto& request : server.requests()) {
            const auto body = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
            const bool online = request.path == u"api/attendance/clock-in"_s ||
                                request.path == u"api/attendance/clock-out"_s;
            if (online && body.is_object() && body.contains("event_id"))
                noteOnline(QString::fromStdString(body["event_id"].get<std::string>()),
                           request.path.endsWith(u"-in"_s) ? u"in"_s : u"out"_s);
            if (request.path != u"api/attendance/punch-batch"_s || !body.is_object() ||
                !body.contains("punches"))
                continue;
            for (const auto& event : body["punches"])
                note(wx::JSONCoding::decoder().decode<tallyworth::PunchEvent>(
                    QByteArray::fromStdString(event.dump())));
        }
        server.clearRequests();
    };
    const auto lostAnswers = [&](const QString& path) {
        PlannedFault fault = PlannedFault::drop(path, 2);
        fault.applyFirst = true;
        server.planFault(fault);
    };

    // Clocked in online first: every queueing run below starts out of the service's reach,
    // the first one while clocked in, on the offset learnt from the service.
    ASSERT_FALSE(runPunchClient(clockInArgs, std::chrono::seconds(60)).killed);
    collectStamped();
    int kills = 0;
    const int roundCount = rounds();
    for (int round = 0; round < roundCount; ++round) {
        kills += runPunchClient(queueArgs, std::chrono::milliseconds(killAfterMs(random))).killed;
        collectStamped();
        switch (round % 4) {
        case 0: // the network comes back
            kills +=
                runPunchClient(replayArgs, std::chrono::milliseconds(killAfterMs(random))).killed;
            break;
        case 1: // answers lost after the service applied the punch
            lostAnswers(u"api/attendance/clock-in"_s);
            lostAnswers(u"api/attendance/clock-out"_s);
            lostAnswers(u"api/attendance/punch-batch"_s);
            kills += runPunchClient(punchArgs, std::chrono::milliseconds(punchKillAfterMs(random)))
                         .killed;
            break;
        case 2: // a busy service, then one that stops and starts while the network stays up
            server.planFault(PlannedFault::answer(u"api/attendance/punch-batch"_s, 503, {}, 6));
            kills +=
                runPunchClient(punchArgs, std::chrono::milliseconds(punchKillAfterMs(random)), [&] {
                    QThread::msleep(pauseMs(random));
                    collectStamped();
                    server.stop();
                    QThread::msleep(pauseMs(random));
                    server.start();
                }).killed;
            break;
        case 3: // someone else signs in on the same installation
            runPunchClient(colleagueArgs, std::chrono::seconds(60));
            break;
        }
        server.clearFaults();
        collectStamped();
    }
    ASSERT_FALSE(runPunchClient(replayArgs, std::chrono::seconds(60)).killed);
    collectStamped();

    // Nothing refused, nothing left to send.
    const wx::DatabaseManager database(databasePath);
    for (const auto& entry : modeltest::outboxEntries(database))
        ADD_FAILURE() << "left in the outbox: " << entry.entityID.toStdString() << " in state "
                      << int(entry.state) << ", refused: "
                      << tallyworth::PunchQueue(database).rejectionOf(entry.id).value_or(u"-"_s).toStdString()
                      << ", seed " << seed;
    const QStringList applied = modeltest::appliedEventIds(server);
    const QSet<QString> appliedSet(applied.cbegin(), applied.cend());
    EXPECT_EQ(appliedSet.size(), applied.size()) << "each event applied once";
    for (auto punch = stamped.cbegin(); punch != stamped.cend(); ++punch)
        EXPECT_TRUE(appliedSet.contains(punch.key())) << "lost: " << punch.key().toStdString();

    // Applied in the order they were stamped.
    const auto stampOf = [&](const QString& id) { return stamped.value(id).at; };
    std::optional<double> previous;
    for (const QString& id : applied) {
        const std::optional<double> at = stampOf(id);
        if (previous && at) {
            EXPECT_LE(*previous, *at) << id.toStdString();
        }
        if (at)
            previous = at;
    }

    // The sessions: all the stamper's, none overlapping, each made of its clock-in and its
    // clock-out (the last may still be open), so that there are as many as clock-ins. Each
    // punch the app stamped sits in its session at that moment on the service's clock (an
    // online copy the service stamped itself, a moment later).
    const QList<modeltest::WorkSession> sessions = modeltest::workSessions(server);
    EXPECT_FALSE(modeltest::haveOverlaps(sessions));
    const QMap<QString, qint64> sessionOf = modeltest::sessionOfEvent(server);
    QMap<qint64, qsizetype> events;
    for (const qint64 session : sessionOf)
        ++events[session];
    qsizetype open = 0;
    for (const auto& session : sessions) {
        EXPECT_EQ(session.email, user.email) << "session " << session.id;
        EXPECT_EQ(events.value(session.id), session.clockOut ? 2 : 1) << "session " << session.id;
        open += session.clockOut ? 0 : 1;
    }
    EXPECT_LE(open, 1);
    EXPECT_EQ(sessions.size() * 2 - open, applied.size()) << "sessions are the punches in pairs";
    for (const QString& id : applied) {
        const Stamped punch = stamped.value(id);
        const auto session =
            std::find_if(sessions.cbegin(), sessions.cend(),
                         [&](const auto& each) { return each.id == sessionOf.value(id); });
        if (!punch.at || session == sessions.cend())
            continue;
        const std::optional<double> booked =
            punch.direction == u"in"_s ? std::optional(session->clockIn) : session->clockOut;
        ASSERT_TRUE(booked) << id.toStdString();
        EXPECT_NEAR(*booked, *punch.at, stampSlack)
            << id.toStdString() << " " << punch.direction.toStdString();
    }

    std::cout << "[ reliability ] seed " << seed << ", service clock " << clockShift << " s, "
              << roundCount << " rounds, killed " << kills << " times, " << stamped.size()
              << " punches stamped, " << applied.size() << " applied once, " << sessions.size()
              << " sessions\n";
    RecordProperty("rounds", roundCount);
    RecordProperty("kills", kills);
}
