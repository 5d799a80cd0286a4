#include "os/pathmonitor/netlinkpathsource.h"

#include "rtnetlink.h"

#include <QLoggingCategory>

#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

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
    rtnetlink::Socket questions{0};
};

NetlinkPathSource::NetlinkPathSource() {
    cancelFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (cancelFd_ < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    try {
        sockets_ = std::make_unique<Sockets>();
    } catch (const std::system_error& error) {
        qCWarning(pathLog) << "cannot follow the network:" << error.what();
    }
}

NetlinkPathSource::~NetlinkPathSource() {
    ::close(cancelFd_);
}

NWPath NetlinkPathSource::currentPath() const {
    if (!sockets_)
        return unobservablePath;
    try {
        if (!rtnetlink::hasUsableDefaultRoute(rtnetlink::readSnapshot(sockets_->questions)))
            return {NWPath::Status::unsatisfied, false, false};
    } catch (const std::system_error& error) {
        qCWarning(pathLog) << "cannot read the routes:" << error.what();
        return unobservablePath;
    }
    return {NWPath::Status::satisfied, metered_.isMetered(), false};
}

std::optional<NWPath> NetlinkPathSource::next() {
    if (cancelled_)
        return std::nullopt;
    if (!reportedFirst_) {
        reportedFirst_ = true;
        return currentPath();
    }
    for (;;) {
        pollfd watched[2] = {{cancelFd_, POLLIN, 0}, {sockets_ ? sockets_->notifications.fd() : -1, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0 && errno != EINTR) {
            qCWarning(pathLog) << "stops following the network: poll failed, errno" << errno;
            return std::nullopt;
        }
        if (cancelled_)
            return std::nullopt;
        if (watched[1].revents != 0 && sockets_->notifications.drainNotifications())
            return currentPath();
    }
}

void NetlinkPathSource::cancel() {
    cancelled_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(cancelFd_, &one, sizeof one);
}

} // namespace os
