#include "tallyworth/model/caches.h"
#include "tallyworth/model/timestore.h"

#include "os/pathmonitor/scriptedpathsource.h"
#include "os/urlloading/urlsession.h"
#include "os/userdefaults/userdefaults.h"
#include "wexfield/net/httpclient.h"
#include "wexfield/net/urlsessiontransport.h"
#include "wexfield/store/databasemanager.h"
#include "wexfield/sync/reachability.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

// Queueing 10,000 punches offline through the model, as a user pressing the punch button
// with the service out of reach: each press stamps a punch, queues it behind the others
// and reads the counts and the last punch back. The last 1,000 presses should take at
// most 1.5 times as long as the first 1,000 (ratio), whatever the length of the queue.
namespace {

using namespace Qt::Literals::StringLiterals;
using Clock = std::chrono::steady_clock;

constexpr int punchCount = 10'000;
constexpr int measured = 1'000;

// Port 1 on loopback: nothing listens there, so every request is refused at once.
const QUrl unreachableURL(u"http://127.0.0.1:1/"_s);

double seconds(Clock::duration elapsed) {
    return std::chrono::duration<double>(elapsed).count();
}

void BM_QueueingOffline(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir folder;
        os::UserDefaults defaults(folder.filePath(u"defaults.conf"_s));
        defaults.set(tallyworth::caches::encodeProfile(
                         {u"bench@tallyworth.test"_s, u"Bench"_s, {}, u"member"_s, false}),
                     tallyworth::caches::profileKey);
        auto client = std::make_shared<wx::HTTPClient>(
            wx::AppIdentity{u"time"_s, u"dev.tallyworth.bench"_s, u"Tallyworth"_s,
                            unreachableURL, u"group"_s, {}},
            std::make_shared<wx::URLSessionTransport>(os::URLSession::shared()), nullptr,
            wx::RetryPolicy::default_());
        auto network = std::make_shared<os::ScriptedPathSource>();
        tallyworth::TimeStore model(wx::DatabaseManager(folder.filePath(u"tallyworth.sqlite"_s)),
                                    client, defaults,
                                    [network] { return wx::Reachability::states(network); });
        model.setRetryBackoff(std::chrono::hours(1), std::chrono::hours(1));
        model.setSelectedProjectID(1);
        model.setTask(u"Bench"_s);

        Clock::duration first{}, last{};
        for (int i = 0; i < punchCount; ++i) {
            const auto start = Clock::now();
            QCoro::waitFor(model.isClockedIn() ? model.clockOut() : model.clockIn());
            const auto took = Clock::now() - start;
            // The first press goes online before it is queued: not counted.
            if (i >= 1 && i <= measured)
                first += took;
            else if (i >= punchCount - measured)
                last += took;
        }
        if (model.queuedCount() != punchCount)
            state.SkipWithError("not every punch was queued");
        state.counters["first_1000_s"] = seconds(first);
        state.counters["last_1000_s"] = seconds(last);
        state.counters["ratio"] = seconds(last) / seconds(first);
    }
}
BENCHMARK(BM_QueueingOffline)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
