// A replay that the service answered without a verdict on the punch holds it back, and
// does not take the service for out of reach; only a replay that did not reach it does.
// Checked on the service's own records and on what the model shows.
#include "signedin.h"

#include <wxtest/async.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using timeservice::testing::PlannedFault;

namespace {

const QString batchPath = u"api/attendance/punch-batch"_s;

struct HeldCase {
    const char* name;
    PlannedFault replayMeets;
    // serviceReachable as it changes: the clock-in's lost answer, today's answer, then
    // what the replay makes of it and the reading of today that ends it.
    QList<bool> reachableSeen;
};

void PrintTo(const HeldCase& c, std::ostream* out) {
    *out << c.name;
}

const HeldCase heldCases[] = {
    {"NotFound", PlannedFault::answer(batchPath, 404, "<html>Not Found</html>", 10), {false, true}},
    {"ServerErrorAfterEveryRetry",
     PlannedFault::answer(batchPath, 500, R"({"error":"Internal error."})", 10),
     {false, true}},
    {"ConnectionDropped", PlannedFault::drop(batchPath, 10), {false, true, false, true}},
};

class ReplayAnswer : public modeltest::SignedIn, public ::testing::WithParamInterface<HeldCase> {
protected:
    void SetUp() override {
        modeltest::SignedIn::SetUp();
        model().setRetryBackoff(1h, 1h); // only the replay started here sends
    }
    void settle() {
        ASSERT_TRUE(wxtest::waitUntil([&] { return !model().isReplaying() && !model().isBusy(); }));
    }
};

} // namespace

TEST_P(ReplayAnswer, MarksTheServiceUnreachableOnlyWhenTheReplayDidNotReachIt) {
    // The clock-in's answer is lost and today shows it did not take effect: it is queued,
    // and the service answering today sends it at once.
    server.planFault(PlannedFault::drop(u"api/attendance/clock-in"_s));
    server.planFault(GetParam().replayMeets);
    QList<bool> reachableSeen;
    QObject::connect(&model(), &tallyworth::TimeStore::serviceReachableChanged,
                     [&] { reachableSeen.push_back(model().serviceReachable()); });
    wxtest::run(model().clockIn());
    settle();

    ASSERT_GE(modeltest::countRequests(server, batchPath), 1);
    EXPECT_EQ(reachableSeen, GetParam().reachableSeen);
    EXPECT_TRUE(model().isOnline());
    EXPECT_EQ(model().phase(), tallyworth::TimeStore::Phase::ready);
    EXPECT_EQ(model().queuedCount(), 1);
    EXPECT_EQ(model().refusedCount(), 0);
    EXPECT_EQ(model().lastError(), std::nullopt);
    const QList<wx::PendingMutation> queued = modeltest::outboxEntries(world.database());
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0].state, wx::PendingMutation::State::pending);
    EXPECT_EQ(queued[0].attempts, 0);
    EXPECT_TRUE(modeltest::workSessions(server).isEmpty());

    server.clearFaults();
    wxtest::run(model().replayQueue());
    settle();
    EXPECT_TRUE(model().serviceReachable());
    EXPECT_EQ(modeltest::appliedEventIds(server), QStringList{queued[0].entityID});
    EXPECT_TRUE(modeltest::outboxEntries(world.database()).isEmpty());
    EXPECT_TRUE(model().isClockedIn());
}

INSTANTIATE_TEST_SUITE_P(Answers, ReplayAnswer, ::testing::ValuesIn(heldCases),
                         [](const ::testing::TestParamInfo<HeldCase>& info) {
                             return std::string(info.param.name);
                         });
