#include "timeservice/testing/testserver.h"

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <string>

// The stand-in time service taking one batch of punches whole: clock-ins and clock-outs
// in turn, every one applying, each batch after the ones before on the same service. A
// batch's time should grow with its size only: 40,000 within 5x the time of 10,000.
namespace {

using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::json;
using timeservice::testing::TestServer;

// Members initialise in declaration order: server must come before cookie, which signs in the
// server's first user. The constructor body then reads project from the projects reply.
struct SignedIn {
    TestServer server{{timeservice::testing::demoUser()}, TestServer::Hooks::off};
    QByteArray cookie = server.signIn(server.users().front());
    std::int64_t project = 0;
    // nextAt and nextId carry over between calls to batch, so each batch continues in time and ids
    // from where the last one ended.
    double nextAt = 1700000000;
    int nextId = 0;

    SignedIn() {
        const auto projects = server.send("GET", u"api/projects"_s, {}, {{"Cookie", cookie}});
        project = Json::parse(projects.body.toStdString())["projects"].at(0)["id"].get<std::int64_t>();
    }

    // Even positions clock in with the project and a task, odd ones clock out, each a second after
    // the last. With an even count the batch ends on an out, so the next batch starts cleanly with
    // an in.
    QByteArray batch(int count) {
        Json punches = Json::array();
        for (int i = 0; i < count; ++i, ++nextId, nextAt += 1) {
            // The suffix stays at 12 digits while nextId is below 900000000000, e.g. nextId 5
            // gives 00000000-0000-4000-8000-100000000005.
            const std::string id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + nextId);
            if (i % 2 == 0)
                punches.push_back({{"event_id", id}, {"direction", "in"}, {"at", nextAt}, {"project_id", project},
                                   {"task", "Batch"}});
            else
                punches.push_back({{"event_id", id}, {"direction", "out"}, {"at", nextAt}});
        }
        return QByteArray::fromStdString(Json{{"punches", punches}}.dump());
    }
};

void BM_StandInTakesOneBatch(benchmark::State& state) {
    SignedIn service;
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray body = service.batch(count);
        state.ResumeTiming();
        // The timed section is only this send.
        const auto reply = service.server.send("POST", u"api/attendance/punch-batch"_s, body,
                                               {{"Cookie", service.cookie}});
        if (reply.status != 200)
            throw std::runtime_error("the batch was refused: " + reply.body.left(200).toStdString());
    }
    // kIsRate divides by elapsed time, e.g. 40,000 punches times 3 iterations gives 120,000
    // punches over the total time.
    state.counters["punches_per_s"] = benchmark::Counter(double(count) * double(state.iterations()),
                                                         benchmark::Counter::kIsRate);
}
// Each Arg gets its own SignedIn service, so the 40,000 run does not follow the 10,000 batches.
BENCHMARK(BM_StandInTakesOneBatch)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
