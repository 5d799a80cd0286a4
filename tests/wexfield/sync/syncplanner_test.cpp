/*
 * Checks SyncPlanner::plan, which picks the due outbox entries and splits them into ordered
 * batches. The cases show which entries are due: pending entries at any attempt count, and failed
 * entries with fewer attempts than maxAttempts. In-flight and done entries are never planned.
 * Entries are ordered by createdAt, then by id, then by input order. A batch holds at most one
 * entry per record, where a record is an entity together with an entityID, so a record's n-th
 * entry lands in batch n. Within a batch, records keep the order in which they were first seen.
 * Each case is compared as lists of "id/entity" strings built by namesOf.
 */
#include "wexfield/sync/syncplanner.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using wx::PendingMutation;
using State = PendingMutation::State;

namespace {

// createdAt is 1,700,000,000 seconds plus createdAtSeconds, and the payload is left empty.
PendingMutation entry(const char* id, const char* entity, const char* entityID, int createdAtSeconds,
                      State state = State::pending, std::int64_t attempts = 0) {
    PendingMutation m;
    m.id = QString::fromLatin1(id);
    m.entity = QString::fromLatin1(entity);
    m.entityID = QString::fromLatin1(entityID);
    m.endpoint = u"api/things"_s;
    m.method = u"POST"_s;
    m.idempotencyKey = m.id + u"-key"_s;
    m.createdAt = wx::Date(std::chrono::seconds(1'700'000'000 + createdAtSeconds));
    m.attempts = attempts;
    m.state = state;
    return m;
}

// A batch written as the ids of its entries; entries that share an id are told apart by
// their entity.
using Batches = std::vector<std::vector<std::string>>;

// The entity is appended to each id because one case has two entries with the same id.
Batches namesOf(const wx::SyncPlanner::Plan& plan) {
    Batches batches;
    for (const auto& batch : plan.batches) {
        batches.emplace_back();
        for (const auto& m : batch)
            batches.back().push_back((m.id + u'/' + m.entity).toStdString());
    }
    return batches;
}

struct PlanCase {
    const char* name;
    QList<PendingMutation> pending;
    std::int64_t maxAttempts;
    Batches expected;
};

void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }

class SyncPlannerCases : public testing::TestWithParam<PlanCase> {};

} // namespace

TEST_P(SyncPlannerCases, PlansEveryDueEntryOncePerBatchPerRecordOldestFirst) {
    const auto& c = GetParam();
    // A copy of the case's entries, so the last check can show that plan left its input as it was.
    const auto input = c.pending;

    const auto plan = wx::SyncPlanner::plan(input, c.maxAttempts);

    EXPECT_EQ(namesOf(plan), c.expected);
    std::size_t expectedCount = 0;
    for (const auto& batch : c.expected)
        expectedCount += batch.size();
    // totalCount must equal the sum of the expected batch sizes, and isEmpty must hold only when
    // no batch is expected.
    EXPECT_EQ(std::size_t(plan.totalCount()), expectedCount);
    EXPECT_EQ(plan.isEmpty(), c.expected.empty());
    EXPECT_EQ(input, c.pending); // the input is left as it was
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyncPlannerCases,
    testing::Values(
        PlanCase{"Empty", {}, 5, {}},
        PlanCase{"NothingDue",
                 {entry("a", "punch", "1", 0, State::inFlight), entry("b", "punch", "2", 1, State::done),
                  entry("c", "punch", "3", 2, State::failed, 5)},
                 5,
                 {}},
        PlanCase{"AttemptsLimitFailedEntriesOnly",
                 {entry("a", "punch", "1", 0, State::failed, 4), entry("b", "punch", "2", 1, State::failed, 5),
                  entry("c", "punch", "3", 2, State::pending, 9), entry("d", "punch", "4", 3, State::failed, 6)},
                 5,
                 {{"a/punch", "c/punch"}}},
        PlanCase{"ZeroMaxAttemptsKeepsPendingOnly",
                 {entry("a", "punch", "1", 0, State::failed, 0), entry("b", "punch", "2", 1)},
                 0,
                 {{"b/punch"}}},
        PlanCase{"NegativeMaxAttemptsKeepsPendingOnly",
                 {entry("a", "punch", "1", 0, State::failed, 0), entry("b", "punch", "2", 1, State::pending, 3)},
                 -1,
                 {{"b/punch"}}},
        PlanCase{"DistinctRecordsShareOneBatchInAgeOrder",
                 {entry("p3", "punch", "e3", 30), entry("p1", "punch", "e1", 10), entry("p2", "punch", "e2", 20)},
                 5,
                 {{"p1/punch", "p2/punch", "p3/punch"}}},
        PlanCase{"EqualTimesOrderedById",
                 {entry("b", "punch", "1", 0), entry("c", "punch", "2", 0), entry("a", "punch", "3", 0)},
                 5,
                 {{"a/punch", "b/punch", "c/punch"}}},
        PlanCase{"EqualTimesAndIdsKeepInputOrder",
                 {entry("x", "second", "1", 0), entry("x", "first", "1", 0)},
                 5,
                 {{"x/second", "x/first"}}},
        PlanCase{"OneRecordGivesOneBatchPerEntry",
                 {entry("c", "doc", "1", 3), entry("a", "doc", "1", 1), entry("b", "doc", "1", 2)},
                 5,
                 {{"a/doc"}, {"b/doc"}, {"c/doc"}}},
        PlanCase{"RecordsInterleave",
                 {entry("A", "doc", "1", 1), entry("B", "doc", "2", 2), entry("C", "doc", "1", 3),
                  entry("D", "doc", "1", 4)},
                 5,
                 {{"A/doc", "B/doc"}, {"C/doc"}, {"D/doc"}}},
        // Within a batch records keep the order in which they were first seen, even when
        // a later record's second entry is older than an earlier record's.
        PlanCase{"BatchesFollowFirstSeenOrderOfRecords",
                 {entry("x1", "doc", "x", 1), entry("y1", "doc", "y", 2), entry("y2", "doc", "y", 3),
                  entry("x2", "doc", "x", 4)},
                 5,
                 {{"x1/doc", "y1/doc"}, {"x2/doc", "y2/doc"}}},
        PlanCase{"KeysAreConcatenatedUnescaped",
                 {entry("a", "a#b", "c", 1), entry("b", "a", "b#c", 2), entry("c", "a", "bc", 3)},
                 5,
                 {{"a/a#b", "c/a"}, {"b/a"}}},
        PlanCase{"SameEntityIdOfOtherEntitiesIsAnotherRecord",
                 {entry("a", "punch", "1", 1), entry("b", "note", "1", 2)},
                 5,
                 {{"a/punch", "b/note"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SyncPlanner, PlannedEntriesAreTheInputRecordsUnchanged) {
    auto original = entry("a", "punch", "1", 0, State::failed, 2);
    original.payload = QByteArray("{\"event\":1}");
    original.baseVersion = u"v7"_s;

    const auto plan = wx::SyncPlanner::plan({original}, 5);

    // The planned entry must equal the input in every field, including payload and baseVersion.
    ASSERT_EQ(plan.batches.size(), 1);
    ASSERT_EQ(plan.batches[0].size(), 1);
    EXPECT_EQ(plan.batches[0][0], original);
}

TEST(SyncPlanner, PlansAreEqualWhenTheirBatchesAre) {
    const QList<PendingMutation> entries = {entry("a", "doc", "1", 1), entry("b", "doc", "1", 2),
                                            entry("c", "doc", "2", 3)};
    const auto plan = wx::SyncPlanner::plan(entries, 5);

    // Input order does not matter, because plan sorts its entries.
    EXPECT_EQ(plan, wx::SyncPlanner::plan({entries[2], entries[1], entries[0]}, 5));
    EXPECT_NE(plan, wx::SyncPlanner::plan({entries[0], entries[1]}, 5));
    // The real plan is {a, c} followed by {b}. Putting all three entries into one batch gives a
    // different plan.
    EXPECT_NE(plan, (wx::SyncPlanner::Plan{{{entries[0], entries[2], entries[1]}}}));
    // A default Plan has no batches and equals the plan of an empty input.
    EXPECT_EQ(wx::SyncPlanner::Plan{}, wx::SyncPlanner::plan({}, 5));
}
