#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct nlmsghdr;

namespace os::rtnetlink {

// One NETLINK_ROUTE socket. Throws std::system_error when it cannot be opened.
class Socket {
public:
    // groups: the RTMGRP_* notification groups to join, 0 for a socket that only asks.
    explicit Socket(std::uint32_t groups);
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }

    // Asks for every object of one kind (RTM_GETLINK, RTM_GETROUTE) and hands each answer
    // message to onMessage. Throws std::system_error when the kernel refuses.
    void dump(std::uint16_t type, std::uint8_t family,
              const std::function<void(const nlmsghdr&)>& onMessage);
    // Reads, without waiting, every notification that is queued. Returns whether there was
    // any, or whether some were lost because the queue overflowed. Throws std::system_error
    // when the socket fails.
    bool drainNotifications();

private:
    int fd_ = -1;
    std::uint32_t sequence_ = 0;
    std::vector<char> buffer_; // from operator new, so aligned for nlmsghdr
};

struct Link {
    int index = 0;
    unsigned flags = 0; // IFF_*
};

// What decides whether the network can be used: the links, and the interfaces through
// which default routes (of any table but the local one) leave.
struct Snapshot {
    std::vector<Link> links;
    std::vector<int> defaultRouteInterfaces;
};

Snapshot readSnapshot(Socket& socket);

// True when some default route leaves through a link that is up, has a carrier and is
// not loopback.
bool hasUsableDefaultRoute(const Snapshot& snapshot);

} // namespace os::rtnetlink
