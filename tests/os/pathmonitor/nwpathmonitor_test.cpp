/*
 * Checks that NWPathMonitor hands a source's paths to its handler in order, on one thread of its
 * own, and stops once cancelled. The scripted source drives order, cancellation before start, and
 * a monitor released from inside its own handler. The last test drives a netlink source in a
 * network namespace through route and carrier changes. Reports collects what the handler sees,
 * under a mutex, and the test thread polls it with waitUntil. The handler is set before start in
 * every test.
 */
#include "networknamespace.h"

#include "os/pathmonitor/netlinkpathsource.h"
#include "os/pathmonitor/nwpathmonitor.h"
#include "os/pathmonitor/scriptedpathsource.h"
#include "wxtest/async.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

using os::NWPath;
using Status = NWPath::Status;

namespace {

// Compared by value; metered differs from usable only in its second flag.
constexpr NWPath usable{Status::satisfied, false, false};
constexpr NWPath metered{Status::satisfied, true, false};
constexpr NWPath unusable{Status::unsatisfied, false, false};

// Collects what a monitor's handler sees, from the monitor's thread.
class Reports {
public:
    // The handler keeps a pointer to this, so Reports must outlive the monitor. It is called on
    // the monitor's thread while the test reads from its own, hence the lock.
    os::NWPathMonitor::PathUpdateHandler handler() {
        return [this](const NWPath& path) {
            std::lock_guard lock(mutex_);
            paths_.push_back(path);
            threads_.insert(std::this_thread::get_id());
        };
    }
    std::vector<NWPath> paths() const {
        std::lock_guard lock(mutex_);
        return paths_;
    }
    std::size_t count() const { return paths().size(); }
    // nullopt until the first report.
    std::optional<Status> lastStatus() const {
        const auto all = paths();
        return all.empty() ? std::nullopt : std::optional(all.back().status);
    }
    std::set<std::thread::id> threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    // The statuses with repeats folded, since the monitor may report a state twice.
    std::vector<Status> changes() const {
        std::vector<Status> folded;
        for (const auto& path : paths())
            if (folded.empty() || folded.back() != path.status)
                folded.push_back(path.status);
        return folded;
    }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<NWPath> paths_;
    std::set<std::thread::id> threads_;
};

} // namespace

// Both usable reports are expected, so repeats reach the handler.
TEST(NWPathMonitor, HandsEveryReportToTheHandlerInOrderOnOneThreadOfItsOwn) {
    auto source = std::make_shared<os::ScriptedPathSource>();
    Reports reports;
    os::NWPathMonitor monitor(source);
    monitor.setPathUpdateHandler(reports.handler());
    // A report given before start is still delivered, as the first.
    source->report(unusable); // given before start: the first report
    monitor.start(u"test.pathmonitor"_s);
    source->report(usable);
    source->report(usable);
    source->report(metered);

    ASSERT_TRUE(wxtest::waitUntil([&] { return reports.count() == 4; }));
    EXPECT_EQ(reports.paths(), (std::vector{unusable, usable, usable, metered}));
    // One thread for all four reports, and it is not the test's own.
    ASSERT_EQ(reports.threads().size(), 1u);
    EXPECT_NE(*reports.threads().begin(), std::this_thread::get_id());
}

TEST(NWPathMonitor, ReportsNothingAfterCancel) {
    auto source = std::make_shared<os::ScriptedPathSource>();
    Reports reports;
    {
        os::NWPathMonitor monitor(source);
        monitor.setPathUpdateHandler(reports.handler());
        monitor.start(u"test.pathmonitor"_s);
        source->report(usable);
        ASSERT_TRUE(wxtest::waitUntil([&] { return reports.count() == 1; }));

        // The monitor passes cancel on to its source.
        monitor.cancel();
        EXPECT_TRUE(source->isCancelled());
        // Given after cancel; the check after the scope shows that it never arrives.
        source->report(unusable);
    } // the monitor's thread is joined here: nothing can be delivered later

    EXPECT_EQ(reports.paths(), std::vector{usable});
}

// A report is queued, but cancel comes before start, so nothing is ever delivered.
TEST(NWPathMonitor, CancelledBeforeStartNeverReports) {
    auto source = std::make_shared<os::ScriptedPathSource>();
    Reports reports;
    {
        os::NWPathMonitor monitor(source);
        monitor.setPathUpdateHandler(reports.handler());
        source->report(usable);
        monitor.cancel();
        monitor.start(u"test.pathmonitor"_s);
    }
    EXPECT_EQ(reports.count(), 0u);
}

// Passes only if the monitor can be destroyed while its own handler is releasing it, and if cancel
// inside the handler stops the second report.
TEST(NWPathMonitor, MayBeCancelledAndDroppedFromItsOwnHandler) {
    auto source = std::make_shared<os::ScriptedPathSource>();
    std::atomic_int calls = 0;
    auto monitor = std::make_shared<os::NWPathMonitor>(source);
    std::weak_ptr<os::NWPathMonitor> weak = monitor;
    // The handler holds the monitor, as a stream's handlers do; it lets it go on the
    // first report.
    auto holder = std::make_shared<std::shared_ptr<os::NWPathMonitor>>(monitor);
    monitor->setPathUpdateHandler([holder, &calls](const NWPath&) {
        ++calls;
        (*holder)->cancel();
        holder->reset();
    });
    monitor->start(u"test.pathmonitor"_s);
    // From here the handler's copy is the only owner.
    monitor.reset();
    source->report(usable);
    source->report(usable);

    // Expiry shows that the handler's reset released the last owner.
    ASSERT_TRUE(wxtest::waitUntil([&] { return weak.expired(); }));
    EXPECT_EQ(calls, 1);
}

TEST(NWPathMonitor, FollowsTheDefaultRouteOfTheHost) {
    QString reason;
    const auto ns = NetworkNamespace::create(reason);
    if (!ns)
        GTEST_SKIP() << reason.toStdString();
    Reports reports;
    std::size_t seenBeforeCancel = 0;
    {
        // Built on a thread inside the namespace, so the monitor follows the namespace's default
        // route.
        os::NWPathMonitor monitor(ns->inside([] { return std::make_shared<os::NetlinkPathSource>(); }));
        monitor.setPathUpdateHandler(reports.handler());
        monitor.start(u"test.pathmonitor"_s);
        // The first report is the path with no default route, so it is unsatisfied.
        ASSERT_TRUE(wxtest::waitUntil([&] { return reports.count() >= 1; }));

        ASSERT_TRUE(ns->ip({u"route"_s, u"add"_s, u"default"_s, u"via"_s, u"10.77.0.2"_s, u"dev"_s, u"wxa"_s}));
        ASSERT_TRUE(wxtest::waitUntil([&] { return reports.lastStatus() == Status::satisfied; }));
        ASSERT_TRUE(ns->ip({u"route"_s, u"del"_s, u"default"_s}));
        ASSERT_TRUE(wxtest::waitUntil([&] { return reports.lastStatus() == Status::unsatisfied; }));
        ASSERT_TRUE(ns->ip({u"-6"_s, u"route"_s, u"add"_s, u"default"_s, u"via"_s, u"fd77::2"_s, u"dev"_s,
                            u"wxa"_s}));
        ASSERT_TRUE(wxtest::waitUntil([&] { return reports.lastStatus() == Status::satisfied; }));
        // wxa's carrier follows wxb, so the IPv6 default route through wxa stops counting.
        ASSERT_TRUE(ns->ip({u"link"_s, u"set"_s, u"wxb"_s, u"down"_s})); // the carrier goes
        ASSERT_TRUE(wxtest::waitUntil([&] { return reports.lastStatus() == Status::unsatisfied; }));

        monitor.cancel();
        // Counted right after cancel; the changes below must add nothing.
        seenBeforeCancel = reports.count();
        ASSERT_TRUE(ns->ip({u"link"_s, u"set"_s, u"wxb"_s, u"up"_s}));
        ASSERT_TRUE(ns->ip({u"route"_s, u"add"_s, u"default"_s, u"via"_s, u"10.77.0.2"_s, u"dev"_s, u"wxa"_s}));
    } // joined: a report still on its way would have arrived by now

    EXPECT_EQ(reports.count(), seenBeforeCancel);
    // Folded, because a state may be reported more than once. Here that gives start, IPv4 added,
    // removed, IPv6 added, and carrier lost.
    EXPECT_EQ(reports.changes(), (std::vector{Status::unsatisfied, Status::satisfied, Status::unsatisfied,
                                              Status::satisfied, Status::unsatisfied}));
    EXPECT_EQ(reports.threads().size(), 1u);
}
