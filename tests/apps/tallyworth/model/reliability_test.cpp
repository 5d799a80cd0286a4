// No punch lost, doubled or misplaced: a time clock is killed (SIGKILL) at random moments
// while it queues punches offline, while it replays them and while it punches against a
// service that drops answers after applying them, answers bursts of 503 or stops and
// starts with the network up; each time it is started again. A second person signs in on
// the same installation between rounds. When a last replay has finished, the service's
// sessions hold every stamped punch exactly once, in stamped order, without overlaps and
// all on the person who stamped them (or the outbox keeps a punch as refused).
// TALLYWORTH_RELIABILITY_ROUNDS sets the number of rounds.
#include "modelworld.h"
#include "servicelog.h"

#include "tallyworth/api/punchevent.h"

#include "timeservice/testing/testserver.h"
#include "wexfield/core/jsoncoding.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <nlohmann/json.hpp>

#include <functional>
#include <iostream>
#include <random>

using namespace Qt::Literals::StringLiterals;
using timeservice::testing::PlannedFault;
using timeservice::testing::TestServer;

namespace {

constexpr int defaultRounds = 4; // one of each kind of round
constexpr int punchesPerRound = 10;

int rounds() {
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("TALLYWORTH_RELIABILITY_ROUNDS", &ok);
    return ok && wanted > 0 ? wanted : defaultRounds;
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

struct Stamped {
    QString direction;
    double at = 0;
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

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> killAfterMs(0, 250);
    std::uniform_int_distribution<int> punchKillAfterMs(50, 1500);
    std::uniform_int_distribution<int> pauseMs(0, 300);

    // Every punch that reached the outbox, seen there or in a batch the service received
    // (a punch queued and sent within one run never shows in the outbox between runs).
    QMap<QString, Stamped> stamped;
    const auto note = [&](const tallyworth::PunchEvent& event) {
        stamped.insert(event.eventId, {event.direction, event.at});
    };
    const auto collectStamped = [&] {
        for (const auto& entry : modeltest::outboxEntries(wx::DatabaseManager(databasePath)))
            note(wx::JSONCoding::decoder().decode<tallyworth::PunchEvent>(*entry.payload));
        if (!server.isRunning())
            return;
        for (const auto& request : server.requests()) {
            if (request.path != u"api/attendance/punch-batch"_s)
                continue;
            const auto body = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
            if (!body.is_object() || !body.contains("punches"))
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

    QSet<QString> rejected;
    for (const auto& entry : modeltest::outboxEntries(wx::DatabaseManager(databasePath))) {
        EXPECT_EQ(entry.state, wx::PendingMutation::State::failed) << entry.entityID.toStdString();
        rejected.insert(entry.entityID);
    }
    const QStringList applied = modeltest::appliedEventIds(server);
    const QSet<QString> appliedSet(applied.cbegin(), applied.cend());
    EXPECT_FALSE(appliedSet.intersects(rejected));
    const QStringList stampedIds = stamped.keys();
    EXPECT_EQ(appliedSet + rejected, QSet<QString>(stampedIds.cbegin(), stampedIds.cend()));

    // Applied in the order they were stamped.
    for (qsizetype i = 1; i < applied.size(); ++i)
        EXPECT_LE(stamped[applied[i - 1]].at, stamped[applied[i]].at) << applied[i].toStdString();

    // The sessions: all the stamper's, none overlapping, and each applied punch in exactly
    // one of them at the moment it was stamped (counted on the sessions themselves).
    const QList<modeltest::WorkSession> sessions = modeltest::workSessions(server);
    EXPECT_FALSE(modeltest::haveOverlaps(sessions));
    for (const auto& session : sessions)
        EXPECT_EQ(session.email, user.email) << "session " << session.id;
    for (const QString& id : applied) {
        const Stamped& punch = stamped[id];
        const auto holding =
            std::count_if(sessions.cbegin(), sessions.cend(), [&](const auto& session) {
                return punch.direction == u"in"_s
                           ? session.clockIn == punch.at
                           : session.clockOut && *session.clockOut == punch.at;
            });
        EXPECT_EQ(holding, 1) << id.toStdString() << " " << punch.direction.toStdString();
    }

    std::cout << "[ reliability ] seed " << seed << ", " << roundCount << " rounds, killed "
              << kills << " times, " << stamped.size() << " punches queued, " << applied.size()
              << " of them applied once, " << rejected.size() << " refused and kept, "
              << sessions.size() << " sessions\n";
    RecordProperty("rounds", roundCount);
    RecordProperty("kills", kills);
}
