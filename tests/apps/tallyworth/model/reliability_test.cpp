// No punch lost or doubled: a time clock is killed (SIGKILL) at random moments while it
// queues punches offline and while it replays them, and started again each time; when a
// last replay has finished, the service holds every stamped punch exactly once (or the
// outbox keeps it as rejected). TALLYWORTH_RELIABILITY_ROUNDS sets the number of rounds.
#include "modelworld.h"
#include "servicelog.h"

#include "tallyworth/api/punchevent.h"

#include "timeservice/testing/testserver.h"
#include "wexfield/core/jsoncoding.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <iostream>
#include <random>

using namespace Qt::Literals::StringLiterals;
using timeservice::testing::TestServer;

namespace {

constexpr int defaultRounds = 3;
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

// Runs the punch client, killing it killAfter after its work began when it is still
// running then.
Run runPunchClient(const QStringList& arguments, std::chrono::milliseconds killAfter) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(PUNCHCLIENT_PROGRAM), arguments);
    EXPECT_TRUE(process.waitForStarted());
    while (!process.canReadLine() && process.waitForReadyRead(30000)) {
    }
    EXPECT_EQ(process.readLine(), QByteArray("started\n"));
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

} // namespace

TEST(Reliability, NoPunchIsLostOrDoubledWhenTheAppIsKilled) {
    modeltest::clearSharedCookies();
    TestServer server;
    const timeservice::SeedUser& user = server.users().first();
    const QByteArray cookie = server.signIn(user);
    const auto projects = nlohmann::json::parse(
        server.send("GET", u"api/projects"_s, {}, {{"Cookie", cookie}}).body.toStdString());
    const QString project = QString::number(projects["projects"][0]["id"].get<qint64>());

    QTemporaryDir folder;
    const QString databasePath = folder.filePath(u"tallyworth.sqlite"_s);
    const QStringList queueArgs = {u"queue"_s, folder.path(),
                                   modeltest::unreachableURL().toString(), project,
                                   QString::number(punchesPerRound)};
    const QStringList replayArgs = {u"replay"_s, folder.path(), server.baseURL().toString(),
                                    user.email, user.password};

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> killAfterMs(0, 250);

    // Every punch that reached the outbox, with its direction.
    QMap<QString, QString> stamped;
    const auto collectStamped = [&] {
        for (const auto& entry : modeltest::outboxEntries(wx::DatabaseManager(databasePath)))
            stamped.insert(
                entry.entityID,
                wx::JSONCoding::decoder().decode<tallyworth::PunchEvent>(*entry.payload).direction);
    };

    int queueKills = 0;
    int replayKills = 0;
    qsizetype leftInFlight = 0;
    const int roundCount = rounds();
    for (int round = 0; round < roundCount; ++round) {
        queueKills +=
            runPunchClient(queueArgs, std::chrono::milliseconds(killAfterMs(random))).killed;
        collectStamped();
        replayKills +=
            runPunchClient(replayArgs, std::chrono::milliseconds(killAfterMs(random))).killed;
        // Entries that a killed replay left in flight: the next replay must send them again.
        const auto entries = modeltest::outboxEntries(wx::DatabaseManager(databasePath));
        leftInFlight +=
            std::count_if(entries.cbegin(), entries.cend(), [](const wx::PendingMutation& entry) {
                return entry.state == wx::PendingMutation::State::inFlight;
            });
    }
    ASSERT_FALSE(runPunchClient(replayArgs, std::chrono::seconds(60)).killed);

    QSet<QString> rejected;
    for (const auto& entry : modeltest::outboxEntries(wx::DatabaseManager(databasePath))) {
        EXPECT_EQ(entry.state, wx::PendingMutation::State::failed) << entry.entityID.toStdString();
        rejected.insert(entry.entityID);
    }
    const QStringList applied = modeltest::appliedEventIds(server);
    const QSet<QString> appliedSet(applied.cbegin(), applied.cend());
    EXPECT_EQ(appliedSet.size(), applied.size()) << "a punch was applied twice";
    EXPECT_FALSE(appliedSet.intersects(rejected));
    const QStringList stampedIds = stamped.keys();
    EXPECT_EQ(appliedSet + rejected, QSet<QString>(stampedIds.cbegin(), stampedIds.cend()));
    const auto appliedClockIns =
        std::count_if(applied.cbegin(), applied.cend(),
                      [&](const QString& id) { return stamped.value(id) == u"in"_s; });
    EXPECT_EQ(modeltest::workSessionCount(server), appliedClockIns);

    std::cout << "[ reliability ] seed " << seed << ", " << roundCount << " rounds, killed "
              << queueKills << " times while queueing and " << replayKills
              << " times while replaying (" << leftInFlight << " punches left in flight), "
              << stamped.size() << " punches stamped, " << applied.size() << " applied once, "
              << rejected.size() << " rejected and kept\n";
    RecordProperty("rounds", roundCount);
    RecordProperty("queueKills", queueKills);
    RecordProperty("replayKills", replayKills);
}
