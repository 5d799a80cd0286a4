#pragma once

#include "os/pathmonitor/networkmanagermetered.h"
#include "os/pathmonitor/pathreportsource.h"

#include <atomic>
#include <memory>

namespace os {

// The host's network as rtnetlink describes it. The path is satisfied when a default route
// (IPv4 or IPv6) leaves through an interface that is up, has a carrier and is not
// loopback. It is expensive when NetworkManager counts the connection as metered, and
// never constrained (Linux has no low-data mode).
//
// The sockets are opened by the constructor, in the network namespace of the calling
// thread, and keep that namespace. Every burst of link, address or route notifications
// read in one go gives one report.
class NetlinkPathSource : public PathReportSource {
public:
    // Throws std::system_error when the process is out of file descriptors.
    NetlinkPathSource();
    ~NetlinkPathSource() override;

    // The path as it is now, read synchronously. Not to be called while a monitor pulls
    // from this source.
    NWPath currentPath() const;

    std::optional<NWPath> next() override;
    void cancel() override;

private:
    struct Sockets;
    std::unique_ptr<Sockets> sockets_; // none when the network cannot be observed
    int cancelFd_ = -1;
    NetworkManagerMetered metered_;
    bool reportedFirst_ = false; // touched by the pulling thread only
    std::atomic_bool cancelled_ = false;
};

} // namespace os
