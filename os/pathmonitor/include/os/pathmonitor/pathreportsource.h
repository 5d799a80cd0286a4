#pragma once

#include "os/pathmonitor/nwpath.h"

#include <optional>

namespace os {

// Where a path monitor's reports come from. A monitor pulls them one after another from
// its own thread: the first next() gives the path as it is now, every later one blocks
// until the path may have changed and gives it again. next() gives nothing once cancel()
// was called (from any thread, also while next() blocks). A source serves one monitor.
class PathReportSource {
public:
    virtual ~PathReportSource() = default;

    virtual std::optional<NWPath> next() = 0;
    virtual void cancel() = 0;
};

} // namespace os
