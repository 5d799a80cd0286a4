#pragma once

#include "os/pathmonitor/networkmanagermetered.h"
#include "os/pathmonitor/pathreportsource.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace os {

class NetNamespace;

// The host's network as rtnetlink describes it. The path is satisfied when a default route
// (IPv4 or IPv6) leaves through an interface that is up, has a carrier and is not
// loopback. It is expensive when NetworkManager counts the connection as metered, and
// never constrained (Linux has no low-data mode).
//
// The sockets are opened by the constructor, in the network namespace of the calling
// thread, and keep that namespace. Every burst of link, address or route notifications
// read in one go gives one report.
//
// next() gives nothing only once cancelled. When the sockets cannot be opened or fail
// later, the last path reported stands while the source waits and opens them again (in
// the same namespace), then reports the path as it is; the wait doubles after each
// failure, up to a bound, and starts over once notifications are read again.
class NetlinkPathSource : public PathReportSource {
public:
    struct Options {
        std::chrono::milliseconds firstRetryDelay{500};
        std::chrono::milliseconds maxRetryDelay{30'000};
        // Test seam: asked before each wait for notifications; an errno other than 0 makes
        // that wait fail with it, as a failing poll() would.
        std::function<int()> waitFault;
    };

    // Throws std::system_error when the process is out of file descriptors.
    NetlinkPathSource();
    explicit NetlinkPathSource(Options options);
    ~NetlinkPathSource() override;

    // The path as it is now, read synchronously; usable when it cannot be read. Not to be
    // called while a monitor pulls from this source.
    NWPath currentPath() const;

    std::optional<NWPath> next() override;
    void cancel() override;

private:
    struct Sockets;
    void openSockets();
    NWPath readPath() const;
    // Both give false when cancelled meanwhile. A socket failure throws std::system_error.
    bool waitForNotifications();
    bool waitBeforeRetry();

    Options options_;
    std::unique_ptr<NetNamespace> home_;
    std::unique_ptr<Sockets> sockets_; // none while the network cannot be observed
    int cancelFd_ = -1;
    NetworkManagerMetered metered_;
    // Touched by the pulling thread only.
    bool reportedFirst_ = false;
    bool blind_ = false; // the sockets failed and have not given a path since
    std::chrono::milliseconds retryDelay_;
    std::atomic_bool cancelled_ = false;
};

} // namespace os
