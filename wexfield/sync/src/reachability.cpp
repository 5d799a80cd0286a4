/*
 * Turns a path monitor's reports into a stream of NetworkState values. Each stream builds its own
 * monitor over the source, sets the update handler, then starts it on the reachability queue.
 * Ending the stream cancels that monitor.
 */
#include "wexfield/sync/reachability.h"

#include "wexfield/core/wxlog.h"

#include "os/pathmonitor/netlinkpathsource.h"
#include "os/pathmonitor/nwpathmonitor.h"

using namespace Qt::Literals::StringLiterals;

namespace wx::Reachability {

namespace {

// Only a satisfied path counts as online; every other status is offline.
NetworkState stateOf(const os::NWPath& path) {
    if (path.status != os::NWPath::Status::satisfied)
        return NetworkState::offline();
    return NetworkState::online(path.isExpensive, path.isConstrained);
}

} // namespace

AsyncStream<NetworkState> states() {
    return states(std::make_shared<os::NetlinkPathSource>());
}

AsyncStream<NetworkState> states(std::shared_ptr<os::PathReportSource> source) {
    return AsyncStream<NetworkState>([&source](AsyncStream<NetworkState>::Continuation continuation) {
        auto monitor = std::make_shared<os::NWPathMonitor>(std::move(source));
        // In place before the start, so the first report becomes the first state.
        monitor->setPathUpdateHandler(
            [continuation](const os::NWPath& path) { continuation.yield(stateOf(path)); });
        monitor->start(queueLabel());
        // The capture keeps the monitor alive until the stream ends, then stops its reports.
        continuation.setOnTermination([monitor](StreamTermination) { monitor->cancel(); });
    });
}

QString queueLabel() {
    return WXLog::subsystem() + u".reachability"_s;
}

} // namespace wx::Reachability
