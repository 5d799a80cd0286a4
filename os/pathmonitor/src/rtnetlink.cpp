/*
 * Reads the kernel's routing state over rtnetlink. A Socket either dumps links or routes, walking
 * the answer datagrams until its request's NLMSG_DONE, or drains queued notifications without
 * blocking. readSnapshot collects the index and flags of each link and the output interfaces of
 * IPv4 and IPv6 default routes, and hasUsableDefaultRoute checks those interfaces against the
 * links.
 */
#include "rtnetlink.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace os::rtnetlink {

namespace {

// Large enough for one datagram of a dump or a notification burst.
constexpr std::size_t bufferSize = 64 * 1024;

[[noreturn]] void throwErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Header and body are sent as one struct; nlmsg_len is set to its whole size, padding included.
template <class Payload> struct Request {
    nlmsghdr header;
    Payload payload;
};

// Calls onAttribute(type, data, length) for each route attribute of a message body.
template <class F> void forEachAttribute(const rtattr* attribute, int length, F&& onAttribute) {
    // RTA_OK and RTA_NEXT stay within length, so a truncated attribute ends the walk.
    for (; RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length))
        onAttribute(attribute->rta_type, RTA_DATA(attribute), RTA_PAYLOAD(attribute));
}

std::uint32_t readU32(const void* data) {
    std::uint32_t value = 0;
    // Copied rather than cast, as attribute data need not be aligned for a 32-bit read.
    std::memcpy(&value, data, sizeof value);
    return value;
}

void addDefaultRoute(const nlmsghdr& message, std::vector<int>& interfaces) {
    if (message.nlmsg_type != RTM_NEWROUTE || message.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
        return;
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(&message));
    // A default route has prefix length 0; only unicast ones count, so blackhole or unreachable
    // defaults are skipped.
    if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST)
        return;
    if (route->rtm_family != AF_INET && route->rtm_family != AF_INET6)
        return;
    // rtm_table holds only 8 bits; RTA_TABLE, when present, gives the full table id and overrides
    // it.
    std::uint32_t table = route->rtm_table;
    std::vector<int> through;
    forEachAttribute(RTM_RTA(route), int(RTM_PAYLOAD(&message)), [&](int type, const void* data, std::size_t size) {
        if (type == RTA_TABLE && size >= sizeof(std::uint32_t)) {
            table = readU32(data);
        } else if (type == RTA_OIF && size >= sizeof(std::uint32_t)) {
            through.push_back(int(readU32(data)));
        } else if (type == RTA_MULTIPATH) {
            // Each multipath hop names its own interface; left tracks the bytes still to walk, so
            // a short final hop ends the loop.
            auto* hop = static_cast<const rtnexthop*>(data);
            int left = int(size);
            while (RTNH_OK(hop, left)) {
                through.push_back(hop->rtnh_ifindex);
                left -= NLMSG_ALIGN(hop->rtnh_len);
                hop = RTNH_NEXT(hop);
            }
        }
    });
    // Example: a default route in table main through interface 2 adds 2; the same route in the
    // local table adds nothing.
    if (table != RT_TABLE_LOCAL)
        interfaces.insert(interfaces.end(), through.begin(), through.end());
}

void addLink(const nlmsghdr& message, std::vector<Link>& links) {
    if (message.nlmsg_type != RTM_NEWLINK || message.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
        return;
    const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(&message));
    // Every link is kept, whatever its state; hasUsableDefaultRoute judges the flags later.
    links.push_back({link->ifi_index, link->ifi_flags});
}

} // namespace

Socket::Socket(std::uint32_t groups) : buffer_(bufferSize) {
    fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd_ < 0)
        throwErrno("socket(AF_NETLINK)");
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = groups;
    // With nl_pid left at 0 the kernel picks the port id; nl_groups subscribes to the given
    // multicast groups.
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        // errno is saved because close() may change it before the throw.
        const int error = errno;
        ::close(fd_);
        errno = error;
        throwErrno("bind(AF_NETLINK)");
    }
}

Socket::~Socket() {
    ::close(fd_);
}

void Socket::dump(std::uint16_t type, std::uint8_t family,
                  const std::function<void(const nlmsghdr&)>& onMessage) {
    // Each dump gets a new sequence number, so leftover answers to an earlier dump abandoned by a
    // throw are told apart.
    const std::uint32_t sequence = ++sequence_;
    auto send = [&](auto request) {
        request.header.nlmsg_len = sizeof request;
        request.header.nlmsg_type = type;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.header.nlmsg_seq = sequence;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(fd_, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel),
                     sizeof kernel) < 0)
            throwErrno("sendto(AF_NETLINK)");
    };
    // Links take an ifinfomsg body, routes an rtmsg one; the family field selects which addresses
    // are dumped.
    if (type == RTM_GETLINK) {
        Request<ifinfomsg> request{};
        request.payload.ifi_family = family;
        send(request);
    } else {
        Request<rtmsg> request{};
        request.payload.rtm_family = family;
        send(request);
    }

    for (;;) {
        // A dump's answer can span many datagrams; recv blocks until the next one arrives.
        const ssize_t received = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            throwErrno("recv(AF_NETLINK)");
        }
        int left = int(received);
        for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer_.data()); NLMSG_OK(message, left);
             message = NLMSG_NEXT(message, left)) {
            if (message->nlmsg_seq != sequence)
                continue; // the answer to an earlier request that was given up
            if (message->nlmsg_type == NLMSG_DONE)
                return;
            if (message->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                // An error code of 0 is an acknowledgement, not a failure.
                if (error->error == 0)
                    continue;
                // The kernel sends a negated errno.
                errno = -error->error;
                throwErrno("rtnetlink dump");
            }
            onMessage(*message);
        }
    }
}

bool Socket::drainNotifications() {
    bool any = false;
    for (;;) {
        const ssize_t received = ::recv(fd_, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
        // Reads until the queue is empty; the content is not parsed, only whether anything came.
        if (received > 0) {
            any = true;
        } else if (received < 0 && errno == ENOBUFS) {
            any = true; // notifications were lost: something changed
        } else if (received < 0 && errno == EINTR) {
            continue;
        } else if (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            throwErrno("recv(AF_NETLINK)");
        } else {
            // Nothing left to read, or a zero-length read, ends the drain with what was seen.
            return any;
        }
    }
}

Snapshot readSnapshot(Socket& socket) {
    Snapshot snapshot;
    socket.dump(RTM_GETLINK, AF_UNSPEC, [&](const nlmsghdr& message) { addLink(message, snapshot.links); });
    // Links are dumped once for all families, routes once per family, one after another on the
    // same socket.
    for (std::uint8_t family : {std::uint8_t(AF_INET), std::uint8_t(AF_INET6)})
        socket.dump(RTM_GETROUTE, family, [&](const nlmsghdr& message) {
            addDefaultRoute(message, snapshot.defaultRouteInterfaces);
        });
    return snapshot;
}

bool hasUsableDefaultRoute(const Snapshot& snapshot) {
    const auto usable = [&](int index) {
        return std::any_of(snapshot.links.begin(), snapshot.links.end(), [&](const Link& link) {
            // IFF_RUNNING stands for a carrier. Example: a default route through index 3 counts
            // only if link 3 is up, running and not loopback; with no default routes the result is
            // false.
            return link.index == index && (link.flags & IFF_UP) && (link.flags & IFF_RUNNING)
                && !(link.flags & IFF_LOOPBACK);
        });
    };
    return std::any_of(snapshot.defaultRouteInterfaces.begin(), snapshot.defaultRouteInterfaces.end(),
                       usable);
}

} // namespace os::rtnetlink
