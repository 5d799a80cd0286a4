#pragma once

#include "wexfield/core/asyncstream.h"
#include "wexfield/sync/networkstate.h"

#include "os/pathmonitor/pathreportsource.h"

#include <QString>

#include <memory>

namespace wx::Reachability {

// A new stream of network states that follows its own path monitor: the path as it is
// at once, then one state per report of the monitor, repeats included (the consumer
// compares). The stream never finishes by itself; ending it (cancelling the consuming
// next() or dropping the stream) cancels the monitor.
AsyncStream<NetworkState> states();

// The same over the given source of path reports instead of the host's network, so that
// tests can script the network (os::ScriptedPathSource). A source serves one stream.
AsyncStream<NetworkState> states(std::shared_ptr<os::PathReportSource> source);

// The name of the serial queue on which a monitor reports: "<log subsystem>.reachability".
QString queueLabel();

} // namespace wx::Reachability
