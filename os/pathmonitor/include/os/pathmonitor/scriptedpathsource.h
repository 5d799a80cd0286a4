#pragma once

#include "os/pathmonitor/pathreportsource.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace os {

// A source whose reports its owner hands in, for tests and tools that need a network
// that comes and goes on cue. report() may be called from any thread, before or after the
// monitor starts; the monitor receives the reports in that order.
class ScriptedPathSource : public PathReportSource {
public:
    void report(NWPath path);
    bool isCancelled() const;

    std::optional<NWPath> next() override;
    void cancel() override;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<NWPath> reports_;
    bool cancelled_ = false;
};

} // namespace os
