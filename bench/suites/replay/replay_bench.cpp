#include "tallyworth/api/timerequests.h"
#include "tallyworth/model/timemutationexecutor.h"

#include "os/urlloading/httpcookiestorage.h"
#include "os/urlloading/urlsession.h"
#include "timeservice/testing/testserver.h"
#include "wexfield/core/date.h"
#include "wexfield/core/jsoncoding.h"
#include "wexfield/net/httpclient.h"
#include "wexfield/net/urlsessiontransport.h"
#include "wexfield/store/databasemanager.h"
#include "wexfield/store/outbox.h"
#include "wexfield/sync/syncengine.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

// Replaying a queue of punches against the stand-in time service through the app's whole
// path (the sync engine over an outbox in an SQLite file, TimeMutationExecutor,
// HTTPClient, URL session), against the same number of bare sequential one-event batch
// POSTs with a QNetworkAccessManager. Each arm meets a fresh service of its own in the
// same run, and the arms take turns going first. The app's path should keep at least
// 0.8 of the bare rate.
namespace {

using namespace Qt::Literals::StringLiterals;
using Clock = std::chrono::steady_clock;
using tallyworth::PunchEvent;
using timeservice::testing::TestServer;

// Clock-ins and clock-outs in turn, a second apart, so that every one applies.
QList<PunchEvent> punches(int count, std::int64_t project) {
    const double start = wx::secondsSince1970(std::chrono::system_clock::now()) - count;
    QList<PunchEvent> events;
    events.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        if (i % 2 == 0)
            events.append({id, u"in"_s, start + i, project, u"Replay"_s});
        else
            events.append({id, u"out"_s, start + i, std::nullopt, std::nullopt});
    }
    return events;
}

TestServer freshService() {
    return TestServer({timeservice::testing::demoUser()}, TestServer::Hooks::off);
}

double seconds(Clock::duration elapsed) {
    return std::chrono::duration<double>(elapsed).count();
}

// Punches per second through the app's replay; 0 when something was left in the outbox.
double replayRate(int count) {
    TestServer server = freshService();
    QTemporaryDir folder;
    wx::DatabaseManager database(folder.filePath(u"tallyworth.sqlite"_s));
    wx::Outbox outbox(database);
    os::HTTPCookieStorage cookies;
    os::URLSession session(cookies);
    const auto client = std::make_shared<wx::HTTPClient>(
        wx::AppIdentity{u"time"_s,
                        u"dev.tallyworth.bench"_s,
                        u"Tallyworth"_s,
                        server.baseURL(),
                        u"group"_s,
                        {}},
        std::make_shared<wx::URLSessionTransport>(session), nullptr, wx::RetryPolicy::default_());
    const auto& user = server.users().first();
    QCoro::waitFor(client->send(tallyworth::LoginRequest(user.email, user.password)));
    const std::int64_t project =
        QCoro::waitFor(client->send(tallyworth::ProjectsRequest{})).projects.first().id;
    // Queued a millisecond apart, as the outbox orders by its millisecond stamps.
    const wx::Date queuedAt = std::chrono::system_clock::now() - std::chrono::milliseconds(count);
    const QList<PunchEvent> events = punches(count, project);
    for (int i = 0; i < count; ++i)
        outbox.enqueue({u"M-"_s + events[i].eventId, u"punch"_s, events[i].eventId,
                        u"api/attendance/punch-batch"_s, u"POST"_s,
                        wx::JSONCoding::encoder().encode(events[i]), events[i].eventId,
                        std::nullopt, queuedAt + std::chrono::milliseconds(i), 0,
                        wx::PendingMutation::State::pending});
    const auto engine = wx::SyncEngine::create(
        outbox, std::make_shared<tallyworth::TimeMutationExecutor>(client), 5);

    const auto start = Clock::now();
    QCoro::waitFor(engine->replayAll());
    const auto elapsed = Clock::now() - start;
    return outbox.pending().isEmpty() ? count / seconds(elapsed) : 0;
}

QCoro::Task<bool> postAll(QNetworkAccessManager& manager, QNetworkRequest request,
                          QList<PunchEvent> events, QList<QByteArray> bodies) {
    bool allApplied = true;
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        request.setRawHeader("Idempotency-Key", events[i].eventId.toUtf8());
        QNetworkReply* reply = manager.post(request, bodies[i]);
        co_await reply;
        allApplied = allApplied && reply->readAll().contains(R"("applied")");
        reply->deleteLater();
    }
    co_return allApplied;
}

// Punches per second as bare POSTs; 0 when one did not apply.
double rawRate(int count) {
    TestServer server = freshService();
    const QByteArray cookie = server.signIn(server.users().first());
    const auto listed = server.send("GET", u"api/projects"_s, {}, {{"Cookie", cookie}});
    const auto project =
        QJsonDocument::fromJson(listed.body).object()[u"projects"_s][0][u"id"_s].toInteger();
    const QList<PunchEvent> events = punches(count, project);
    QList<QByteArray> bodies;
    for (const PunchEvent& event : events)
        bodies.append(R"({"punches":[)" + wx::JSONCoding::encoder().encode(event) + "]}");
    QNetworkAccessManager manager;
    QNetworkRequest request(server.baseURL().resolved(QUrl(u"api/attendance/punch-batch"_s)));
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Cookie", cookie);

    const auto start = Clock::now();
    const bool applied = QCoro::waitFor(postAll(manager, request, events, bodies));
    const auto elapsed = Clock::now() - start;
    return applied ? count / seconds(elapsed) : 0;
}

void BM_ReplayAgainstBarePosts(benchmark::State& state) {
    static int run = 0;
    const int count = int(state.range(0));
    double replay = 0, raw = 0;
    for (auto _ : state) {
        if (run++ % 2 == 0) {
            replay = replayRate(count);
            raw = rawRate(count);
        } else {
            raw = rawRate(count);
            replay = replayRate(count);
        }
    }
    if (replay == 0)
        state.SkipWithError("the replay left punches in the outbox");
    if (raw == 0)
        state.SkipWithError("a bare POST was not applied");
    state.counters["replay_per_s"] = replay;
    state.counters["raw_per_s"] = raw;
    state.counters["ratio"] = replay / raw;
}
BENCHMARK(BM_ReplayAgainstBarePosts)
    ->Arg(10'000)
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) {
                            return *std::min_element(v.begin(), v.end());
                        })
    ->ComputeStatistics("max", [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
    });

} // namespace
