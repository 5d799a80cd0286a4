/*
 * Builds one synthetic outbox of 100,000 entries. It times SyncPlanner::plan with 5 against
 * copying the same entries into a vector and stable-sorting them by (createdAt, id). Both
 * benchmarks report items per second over identical data, so their rates compare.
 */
#include "wexfield/sync/syncplanner.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

// Planning a large outbox against the cheapest thing planning must do anyway: a stable
// sort of the same entries by (createdAt, id). The plan should stay within 3x of it.
namespace {

constexpr int entryCount = 100'000;
constexpr int groupCount = 20'000;

QList<wx::PendingMutation> outbox() {
    // The fixed seed builds identical entries on every run.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> group(0, groupCount - 1);
    // Entries take 3,600,001 possible stamps, so some share a createdAt and fall back to id order.
    std::uniform_int_distribution<int> millisecond(0, 3'600'000); // an hour offline, some ties
    QList<wx::PendingMutation> entries;
    entries.reserve(entryCount);
    for (int i = 0; i < entryCount; ++i) {
        wx::PendingMutation m;
        // Ids are padded to 8 digits, e.g. 42 gives 00000042, so string order matches numeric
        // order.
        m.id = QString::number(i).rightJustified(8, u'0');
        m.entity = QStringLiteral("punch");
        // About 5 entries share each entityID on average (100,000 / 20,000).
        m.entityID = QStringLiteral("event-") + QString::number(group(random));
        m.endpoint = QStringLiteral("api/attendance/punch-batch");
        m.method = QStringLiteral("POST");
        m.payload = QByteArray(120, 'x');
        m.idempotencyKey = m.id;
        m.createdAt = wx::Date(std::chrono::milliseconds(1'700'000'000'000 + millisecond(random)));
        // Every tenth entry (i = 0, 10, 20, ...) is failed with one attempt; the rest are pending
        // with none.
        m.state = i % 10 == 0 ? wx::PendingMutation::State::failed : wx::PendingMutation::State::pending;
        m.attempts = i % 10 == 0 ? 1 : 0;
        entries.append(std::move(m));
    }
    return entries;
}

void BM_Plan(benchmark::State& state) {
    const auto entries = outbox();
    for (auto _ : state)
        benchmark::DoNotOptimize(wx::SyncPlanner::plan(entries, 5));
    state.SetItemsProcessed(state.iterations() * entryCount);
}
BENCHMARK(BM_Plan)->Unit(benchmark::kMillisecond);

void BM_StableSortBaseline(benchmark::State& state) {
    const auto entries = outbox();
    for (auto _ : state) {
        // The copy sits inside the timed loop, so the baseline includes copying 100,000 entries.
        std::vector<wx::PendingMutation> sorted(entries.begin(), entries.end());
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            if (a.createdAt != b.createdAt)
                return a.createdAt < b.createdAt;
            return a.id < b.id;
        });
        benchmark::DoNotOptimize(sorted);
    }
    state.SetItemsProcessed(state.iterations() * entryCount);
}
BENCHMARK(BM_StableSortBaseline)->Unit(benchmark::kMillisecond);

} // namespace
