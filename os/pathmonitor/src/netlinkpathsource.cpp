/*
 * Reports the host's network path from rtnetlink: link and route dumps decide whether a usable
 * default route exists, and NetworkManager decides whether it is expensive. next() returns the
 * current path at once, then blocks on the notification socket and on an eventfd that cancel()
 * writes to. When the sockets fail they are dropped and reopened in the constructor's namespace
 * after a doubling wait, and the path is read again.
 */
#include "os/pathmonitor/netlinkpathsource.h"

#include "netnamespace.h"
#include "rtnetlink.h"

#include <QLoggingCategory>

#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

namespace os {

namespace {

Q_LOGGING_CATEGORY(pathLog, "os.pathmonitor")

constexpr std::uint32_t watchedGroups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR
    | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;

// When the network cannot be observed, the path counts as usable: requests are then
// tried and their own failures tell whether the network is there.
constexpr NWPath unobservablePath{NWPath::Status::satisfied, false, false};

} // namespace

struct NetlinkPathSource::Sockets {
    // Joined before the first question, so no change between the two is missed.
    rtnetlink::Socket notifications{watchedGroups};
    // Bound to no multicast group, so it carries only the answers to its own dumps.
    rtnetlink::Socket questions{0};
};

NetlinkPathSource::NetlinkPathSource() : NetlinkPathSource(Options{}) {}

NetlinkPathSource::NetlinkPathSource(Options options)
    : options_(std::move(options)), home_(std::make_unique<NetNamespace>()),
      retryDelay_(options_.firstRetryDelay) {
    // Made before the sockets, so cancel() has something to write to even when rtnetlink cannot be
    // opened.
    cancelFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (cancelFd_ < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    try {
        openSockets();
    } catch (const std::system_error& error) {
        // A source that starts without sockets first reports unobservablePath, then retries from
        // next().
        blind_ = true;
        qCWarning(pathLog) << "cannot follow the network for now:" << error.what();
    }
}

NetlinkPathSource::~NetlinkPathSource() {
    ::close(cancelFd_);
}

void NetlinkPathSource::openSockets() {
    // sockets_ is assigned inside work, so when Sockets fails to construct it stays null.
    home_->run([this] { sockets_ = std::make_unique<Sockets>(); });
}

NWPath NetlinkPathSource::readPath() const {
    if (!rtnetlink::hasUsableDefaultRoute(rtnetlink::readSnapshot(sockets_->questions)))
        return {NWPath::Status::unsatisfied, false, false};
    // NetworkManager is asked only when a usable route exists.
    return {NWPath::Status::satisfied, metered_.isMetered(), false};
}

NWPath NetlinkPathSource::currentPath() const {
    if (!sockets_)
        return unobservablePath;
    try {
        return readPath();
    } catch (const std::system_error& error) {
        qCWarning(pathLog) << "cannot read the routes:" << error.what();
        return unobservablePath;
    }
}

std::optional<NWPath> NetlinkPathSource::next() {
    if (cancelled_)
        return std::nullopt;
    if (!reportedFirst_) {
        reportedFirst_ = true;
        return currentPath();
    }
    for (;;) {
        try {
            if (!sockets_) {
                if (!waitBeforeRetry())
                    return std::nullopt;
                // A reopen does not reset retryDelay_; only notifications that are read do, so
                // reopen attempts that keep failing wait longer each time.
                openSockets();
                // Changes made while the sockets were gone were not seen: report the path.
                return readPath();
            }
            if (!waitForNotifications())
                return std::nullopt;
            // A wake-up that reads nothing gives no report and waits again.
            if (sockets_->notifications.drainNotifications()) {
                const NWPath path = readPath();
                if (std::exchange(blind_, false))
                    qCInfo(pathLog) << "follows the network again";
                retryDelay_ = options_.firstRetryDelay;
                return path;
            }
        } catch (const std::system_error& error) {
            if (!std::exchange(blind_, true))
                qCWarning(pathLog) << "lost sight of the network, opening rtnetlink again:" << error.what();
            // Without sockets, the next pass of the loop goes through waitBeforeRetry.
            sockets_.reset();
        }
    }
}

bool NetlinkPathSource::waitForNotifications() {
    for (;;) {
        // Rebuilt on each pass since poll() writes revents; the eventfd is never read, so once
        // written it keeps poll() returning at once.
        pollfd watched[2] = {{cancelFd_, POLLIN, 0}, {sockets_->notifications.fd(), POLLIN, 0}};
        const int fault = options_.waitFault ? options_.waitFault() : 0;
        if (fault != 0)
            throw std::system_error(fault, std::generic_category(), "poll (injected)");
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        if (cancelled_)
            return false;
        // Errors of the socket (also a lost notification) come out when it is read.
        if (watched[1].revents != 0)
            return true;
    }
}

bool NetlinkPathSource::waitBeforeRetry() {
    const auto delay = retryDelay_;
    // Example with the default options: successive waits are 500, 1000, 2000, 4000, 8000 and 16000
    // ms, then 30000 ms each, since 32000 is capped.
    retryDelay_ = std::min(retryDelay_ * 2, options_.maxRetryDelay);
    pollfd cancelled = {cancelFd_, POLLIN, 0};
    // Waits up to delay, but returns early when cancel() writes the eventfd.
    if (::poll(&cancelled, 1, int(delay.count())) < 0 && errno != EINTR)
        std::this_thread::sleep_for(delay); // keep the back-off even then
    return !cancelled_;
}

void NetlinkPathSource::cancel() {
    // Set before the write so that the thread woken by it finds the flag.
    cancelled_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(cancelFd_, &one, sizeof one);
}

} // namespace os
