#pragma once

#include "os/pathmonitor/nwpath.h"
#include "os/pathmonitor/pathreportsource.h"

#include <QString>

#include <functional>
#include <memory>

namespace os {

// Watches whether the network can be used. Once started it calls its path-update handler
// with the path as it is, then once per change, always on its own serial thread. After
// cancel() returns no handler call begins (a call that is running on another thread is
// waited for; cancel() may also be called from inside the handler).
class NWPathMonitor {
public:
    using PathUpdateHandler = std::function<void(const NWPath&)>;

    // Follows the host's network through rtnetlink (see NetlinkPathSource).
    NWPathMonitor();
    // Follows the given source instead, for example a ScriptedPathSource.
    explicit NWPathMonitor(std::shared_ptr<PathReportSource> source);
    // Cancels and waits for the thread to end.
    ~NWPathMonitor();

    NWPathMonitor(const NWPathMonitor&) = delete;
    NWPathMonitor& operator=(const NWPathMonitor&) = delete;

    // Set before start(); a handler set later is ignored.
    void setPathUpdateHandler(PathUpdateHandler handler);
    // Starts the serial thread, named after the last part of queueLabel. Only the first
    // call of a monitor that was not cancelled starts anything.
    void start(const QString& queueLabel);
    void cancel();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace os
