/*
 * Checks how the netlink path source judges the host's path, each time in a network namespace of
 * its own so that routes can be added and removed without touching the machine. The route cases
 * run their `ip` commands, wait for the links' operational state to catch up, build the source on
 * a thread that joined the namespace and read its current path once. The other tests cover
 * `next()`: it returns nothing once cancelled, even for a call already blocked in it; failed waits
 * reopen the sockets with short retry delays and keep reporting; and cancel cuts a long retry
 * delay short.
 */
#include "networknamespace.h"

#include "os/pathmonitor/netlinkpathsource.h"
#include "wxtest/async.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

using Status = os::NWPath::Status;

namespace {

// One route case: its name becomes the test's suffix, and the commands are run before the source
// is built.
struct RouteCase {
    const char* name;
    QList<QStringList> commands; // `ip -n <namespace>` arguments, run in order
    Status expected;
};

// Lets gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }

// Splits on single spaces with no quoting, so "route del default" gives {"route", "del",
// "default"}; no argument may hold a space.
QStringList args(const char* line) {
    return QString::fromLatin1(line).split(u' ');
}

// The decision is read once the changes have settled in the kernel.
class NetlinkPathSourceRoutes : public testing::TestWithParam<RouteCase> {};

} // namespace

// The source is built only after the routes are in place, so each case reads a settled state and
// never sees a change.
TEST_P(NetlinkPathSourceRoutes, UsableOnlyWithADefaultRouteThroughAnInterfaceThatIsUp) {
    QString reason;
    const auto ns = NetworkNamespace::create(reason);
    if (!ns)
        GTEST_SKIP() << reason.toStdString();
    for (const auto& command : GetParam().commands)
        ASSERT_TRUE(ns->ip(command)) << command.join(u' ').toStdString();
    // Without this wait, a case that sets wxb down could be read while wxa still shows its
    // carrier, and it would wrongly count as satisfied.
    ASSERT_TRUE(wxtest::waitUntil([&] { return ns->linksSettled(); }));
    const auto source = ns->inside([] { return std::make_shared<os::NetlinkPathSource>(); });

    const os::NWPath path = source->currentPath();

    EXPECT_EQ(path.status, GetParam().expected);
    // No case here makes the path constrained.
    EXPECT_FALSE(path.isConstrained);
}

// wxa's carrier follows its peer wxb, and wxc's follows wxd. So in
// MultipathWithOneHopWithoutCarrier the hop through wxc still holds, which gives satisfied. With
// wxa as the only hop, DefaultThroughInterfaceWithoutCarrier gives unsatisfied.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetlinkPathSourceRoutes,
    testing::Values(
        RouteCase{"NoDefaultRoute", {}, Status::unsatisfied},
        RouteCase{"IPv4Default", {args("route add default via 10.77.0.2 dev wxa")}, Status::satisfied},
        RouteCase{"IPv6Default", {args("-6 route add default via fd77::2 dev wxa")}, Status::satisfied},
        RouteCase{"DefaultInAnotherTable",
                  {args("route add default via 10.77.0.2 dev wxa table 100")},
                  Status::satisfied},
        RouteCase{"Multipath",
                  {args("route add default nexthop via 10.77.0.2 dev wxa nexthop via 10.78.0.2 dev wxc")},
                  Status::satisfied},
        RouteCase{"DefaultThroughNexthopObject",
                  {args("nexthop add id 7 via 10.77.0.2 dev wxa"), args("route add default nhid 7")},
                  Status::satisfied},
        RouteCase{"MultipathWithOneHopWithoutCarrier",
                  {args("route add default nexthop via 10.77.0.2 dev wxa nexthop via 10.78.0.2 dev wxc"),
                   args("link set wxb down")},
                  Status::satisfied},
        RouteCase{"OnlyARouteToALocalNetwork", {args("route add 10.99.0.0/16 via 10.77.0.2 dev wxa")},
                  Status::unsatisfied},
        RouteCase{"DefaultThroughLoopback", {args("route add default dev lo")}, Status::unsatisfied},
        RouteCase{"DefaultThroughInterfaceWithoutCarrier",
                  {args("route add default via 10.77.0.2 dev wxa"), args("link set wxb down")},
                  Status::unsatisfied},
        RouteCase{"BlackholeDefault", {args("route add blackhole default")}, Status::unsatisfied},
        RouteCase{"UnreachableDefault", {args("route add unreachable default")}, Status::unsatisfied},
        RouteCase{"DefaultRemovedAgain",
                  {args("route add default via 10.77.0.2 dev wxa"), args("route del default")},
                  Status::unsatisfied}),
    [](const auto& info) { return std::string(info.param.name); });

// The first next() answers at once. The second has nothing to wait for, so only cancel can end it.
// Cancel may also land before the waiter enters next(); both orders must give nothing.
TEST(NetlinkPathSource, NextGivesNothingOnceCancelledEvenWhileWaiting) {
    QString reason;
    const auto ns = NetworkNamespace::create(reason);
    if (!ns)
        GTEST_SKIP() << reason.toStdString();
    const auto source = ns->inside([] { return std::make_shared<os::NetlinkPathSource>(); });
    ASSERT_TRUE(source->next().has_value()); // the path as it is, at once

    // Starts with a value, so an empty optional afterwards proves that next() returned nothing
    // rather than never assigning.
    std::optional<os::NWPath> afterCancel = os::NWPath{};
    std::thread waiter([&] { afterCancel = source->next(); }); // blocks: nothing changes
    source->cancel();
    waiter.join();

    EXPECT_FALSE(afterCancel.has_value());
    EXPECT_FALSE(source->next().has_value());
}

// Runs inside a namespace so the reopened sockets can be checked to read the namespace's routes
// and not the host's.
TEST(NetlinkPathSource, AFailedWaitReopensTheSocketsInTheSameNamespaceAndKeepsReporting) {
    QString reason;
    const auto ns = NetworkNamespace::create(reason);
    if (!ns)
        GTEST_SKIP() << reason.toStdString();
    ASSERT_TRUE(ns->ip(args("route add default via 10.77.0.2 dev wxa")));
    ASSERT_TRUE(wxtest::waitUntil([&] { return ns->linksSettled(); }));
    int failures = 0; // next() runs on this thread: no other thread reads it
    os::NetlinkPathSource::Options options;
    // Delays of 1 ms doubling toward 4 ms keep the three failed waits quick.
    options.firstRetryDelay = std::chrono::milliseconds(1);
    options.maxRetryDelay = std::chrono::milliseconds(4);
    // Fails while failures is positive, counting it down as it goes. With failures at 3 the waits
    // give EBADF three times and then 0. Starting at 0, the first call returns 0 and leaves
    // failures at -1, so nothing fails until the test sets it.
    options.waitFault = [&failures] { return failures-- > 0 ? EBADF : 0; };
    const auto source = ns->inside([&] { return std::make_shared<os::NetlinkPathSource>(options); });
    // Turns next() into its status, or nullopt once the source is cancelled.
    const auto statusOfNext = [&]() -> std::optional<Status> {
        const auto path = source->next();
        return path ? std::optional(path->status) : std::nullopt;
    };
    // The default route was added before the source was built, so the first report is satisfied.
    ASSERT_EQ(statusOfNext(), Status::satisfied);

    // The route goes while the source cannot see it. Each failed wait reopens the sockets
    // and reports the path again, read in the namespace (the host keeps its own routes).
    failures = 3;
    // The faults are armed before the route goes, so the plain notification never reaches the
    // source. Each of the three reports must come from reading again after a reopen.
    ASSERT_TRUE(ns->ip(args("route del default")));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(statusOfNext(), Status::unsatisfied) << "after failure " << i + 1;

    // The reopened notification socket sees the next change.
    ASSERT_TRUE(ns->ip(args("route add default via 10.77.0.2 dev wxa")));
    // The faults are used up, so this next() waits normally and must be woken by the reopened
    // socket.
    EXPECT_EQ(statusOfNext(), Status::satisfied);

    source->cancel();
    // After cancel, next() gives nothing even though a change was seen before.
    EXPECT_EQ(statusOfNext(), std::nullopt);
}

// Reads the host's own path, since no namespace is needed to test cancellation.
TEST(NetlinkPathSource, CancelEndsTheWaitBeforeReopening) {
    os::NetlinkPathSource::Options options;
    options.firstRetryDelay = std::chrono::hours(1);
    options.maxRetryDelay = std::chrono::hours(1);
    // Every wait fails, and the retry delay is an hour, so a waiter not woken by cancel would keep
    // join() waiting for an hour.
    options.waitFault = [] { return ENOMEM; };
    os::NetlinkPathSource source(options);
    // The first path is expected even though every wait fails.
    ASSERT_TRUE(source.next().has_value());

    std::optional<os::NWPath> afterCancel = os::NWPath{};
    std::thread waiter([&] { afterCancel = source.next(); }); // fails, then waits an hour
    source.cancel();
    waiter.join();

    EXPECT_FALSE(afterCancel.has_value());
}
