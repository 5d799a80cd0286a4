/*
 * Checks that wx::Reachability turns the path reports of a path source into a stream of
 * NetworkState values. It yields one state per report, in order, and keeps the expensive and
 * constrained flags only when the status is satisfied. A scripted source lets a test push reports
 * and see whether the monitor was cancelled. The netlink source is driven through an injected wait
 * fault to show that the stream survives socket errors. The helpers take and nextOf are coroutines
 * that wxtest::run drives to the end. Cancellation is shown three ways: through a stopped token,
 * by destroying the stream, and by replacing it.
 */
#include "wexfield/sync/reachability.h"
#include "wexfield/core/wxlog.h"
#include "wxtest/async.h"

#include "os/pathmonitor/netlinkpathsource.h"
#include "os/pathmonitor/scriptedpathsource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

using namespace Qt::Literals::StringLiterals;
using os::NWPath;
using wx::NetworkState;
using Status = NWPath::Status;

namespace wx {
// Lets gtest print a NetworkState when an EXPECT_EQ fails. It sits in namespace wx so
// argument-dependent lookup finds it next to the type.
void PrintTo(const NetworkState& state, std::ostream* out) {
    if (const auto* online = state.as<NetworkState::Online>())
        *out << "online(expensive: " << online->expensive << ", constrained: " << online->constrained << ")";
    else
        *out << "offline";
}
} // namespace wx

namespace {

// Reads until count states have arrived. A nullopt from next means the stream has ended, so the
// vector can come back shorter than count, and callers check its size for that reason.
QCoro::Task<std::vector<NetworkState>> take(wx::AsyncStream<NetworkState>& stream, std::size_t count) {
    std::vector<NetworkState> seen;
    while (seen.size() < count) {
        auto state = co_await stream.next();
        if (!state)
            break;
        seen.push_back(*state);
    }
    co_return seen;
}

// Wraps a single read so a test can pass a stop token and see whether the read gives nullopt.
QCoro::Task<std::optional<NetworkState>> nextOf(wx::AsyncStream<NetworkState>& stream, std::stop_token token) {
    co_return co_await stream.next(token);
}

} // namespace

// Every online state is online whatever its flags. Equality compares both the case and both flags,
// so the three online variants all differ from one another.
TEST(NetworkState, OnlineWhateverItsFlagsAndEqualByCaseAndFlags) {
    const auto plain = NetworkState::online(false, false);
    const auto expensive = NetworkState::online(true, false);
    const auto constrained = NetworkState::online(false, true);
    EXPECT_TRUE(plain.isOnline());
    EXPECT_TRUE(expensive.isOnline());
    EXPECT_TRUE(constrained.isOnline());
    EXPECT_FALSE(NetworkState::offline().isOnline());

    EXPECT_EQ(plain, NetworkState::online(false, false));
    EXPECT_EQ(NetworkState::offline(), NetworkState::offline());
    EXPECT_NE(plain, expensive);
    EXPECT_NE(plain, constrained);
    EXPECT_NE(expensive, constrained);
    EXPECT_NE(plain, NetworkState::offline());
}

TEST(Reachability, GivesOneStatePerReportInOrderRepeatsIncluded) {
    auto source = std::make_shared<os::ScriptedPathSource>();
    // Each row is a reported path (status, expensive, constrained) with the state it must produce.
    // The unsatisfied path with both flags set still gives plain offline, and requiresConnection
    // also counts as offline.
    const std::vector<std::pair<NWPath, NetworkState>> cases = {
        {{Status::unsatisfied, false, false}, NetworkState::offline()},
        {{Status::satisfied, false, false}, NetworkState::online(false, false)},
        {{Status::satisfied, false, false}, NetworkState::online(false, false)},
        {{Status::satisfied, true, false}, NetworkState::online(true, false)},
        {{Status::satisfied, false, true}, NetworkState::online(false, true)},
        {{Status::unsatisfied, true, true}, NetworkState::offline()},
        {{Status::requiresConnection, false, false}, NetworkState::offline()},
        {{Status::unsatisfied, false, false}, NetworkState::offline()},
    };
    source->report(cases.front().first); // the path as it is when the monitor starts
    auto stream = wx::Reachability::states(source);
    // The remaining reports are made after the stream exists. The repeated satisfied report at
    // positions 1 and 2 must yield two states, so the stream does not drop duplicates.
    for (std::size_t i = 1; i < cases.size(); ++i)
        source->report(cases[i].first);

    // Asks for exactly as many states as were reported, so the run ends without waiting on a
    // report that never comes.
    const auto seen = wxtest::run(take(stream, cases.size()));

    ASSERT_EQ(seen.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(seen[i], cases[i].second) << "report " << i;
}

// One state is read first so that the monitor is known to be running. A read with an already
// stopped token then gives nullopt and cancels the source. A later report is not delivered, and
// even a read with no token finds the stream ended.
TEST(Reachability, CancellingTheConsumerCancelsTheMonitor) {
    auto source = std::make_shared<os::ScriptedPathSource>();
    auto stream = wx::Reachability::states(source);
    source->report({Status::satisfied, false, false});
    ASSERT_EQ(wxtest::run(take(stream, 1)).size(), 1u);

    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(wxtest::run(nextOf(stream, stop.get_token())).has_value());

    EXPECT_TRUE(source->isCancelled());
    source->report({Status::unsatisfied, false, false});
    EXPECT_FALSE(wxtest::run(nextOf(stream, {})).has_value());
}

// Destroying the stream cancels the source even though a reported state was never read.
TEST(Reachability, DroppingTheStreamCancelsTheMonitor) {
    auto source = std::make_shared<os::ScriptedPathSource>();
    {
        auto stream = wx::Reachability::states(source);
        source->report({Status::satisfied, false, false});
    }
    EXPECT_TRUE(source->isCancelled());
}

// Reports for the two sources are interleaved, yet each stream sees only its own source's states,
// in order.
TEST(Reachability, StreamsOfTwoCallsFollowTheirOwnMonitors) {
    auto firstSource = std::make_shared<os::ScriptedPathSource>();
    auto secondSource = std::make_shared<os::ScriptedPathSource>();
    auto first = wx::Reachability::states(firstSource);
    auto second = wx::Reachability::states(secondSource);
    firstSource->report({Status::satisfied, false, false});
    secondSource->report({Status::unsatisfied, false, false});
    firstSource->report({Status::unsatisfied, false, false});
    secondSource->report({Status::satisfied, true, false});

    EXPECT_EQ(wxtest::run(take(first, 2)),
              (std::vector{NetworkState::online(false, false), NetworkState::offline()}));
    EXPECT_EQ(wxtest::run(take(second, 2)),
              (std::vector{NetworkState::offline(), NetworkState::online(true, false)}));

    // makeStream returns a stream and its continuation. Keeping only the stream and assigning it
    // destroys the old first stream.
    first = wx::AsyncStream<NetworkState>::makeStream().first; // ends the first stream only
    EXPECT_TRUE(firstSource->isCancelled());
    EXPECT_FALSE(secondSource->isCancelled());
}

// Uses the host's own network. Only the arrival of a first state is checked, because its value
// depends on the machine.
TEST(Reachability, TheHostsNetworkGivesAFirstStateAtOnce) {
    auto stream = wx::Reachability::states();
    EXPECT_EQ(wxtest::run(take(stream, 1)).size(), 1u);
}

TEST(Reachability, TheStreamGoesOnWhenTheNetlinkSocketFails) {
    // The first two waits for a change fail; the monitor's thread asks, so the count is
    // shared.
    auto failures = std::make_shared<std::atomic_int>(2);
    os::NetlinkPathSource::Options options;
    // Short retry delays keep the reopen loop fast enough for a test.
    options.firstRetryDelay = std::chrono::milliseconds(1);
    options.maxRetryDelay = std::chrono::milliseconds(4);
    // fetch_sub returns the value before the decrement. The first two waits see 2, then 1, and
    // fail with EIO; every later wait sees 0 or less and succeeds.
    options.waitFault = [failures] { return failures->fetch_sub(1) > 0 ? EIO : 0; };
    auto stream = wx::Reachability::states(std::make_shared<os::NetlinkPathSource>(options));

    // The path at once, then after each failure the socket is reopened and the host's
    // path stated again.
    const auto seen = wxtest::run(take(stream, 3));
    ASSERT_EQ(seen.size(), 3u);
    // Each reopen states the same host path again, so both later states equal the first.
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(seen[2], seen[0]);
}

TEST(Reachability, QueueLabelIsUnderTheKitsSubsystem) {
    EXPECT_EQ(wx::Reachability::queueLabel(), wx::WXLog::subsystem() + u".reachability"_s);
}
