/*
 * Queues paths from report and hands them out in that order through next, which blocks until a
 * report or cancel wakes it.
 */
#include "os/pathmonitor/scriptedpathsource.h"

namespace os {

void ScriptedPathSource::report(NWPath path) {
    {
        std::lock_guard lock(mutex_);
        reports_.push_back(path);
    }
    changed_.notify_all();
}

bool ScriptedPathSource::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

std::optional<NWPath> ScriptedPathSource::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return cancelled_ || !reports_.empty(); });
    // Cancel wins over reports still queued: after it, every call to next returns nullopt.
    if (cancelled_)
        return std::nullopt;
    const NWPath path = reports_.front();
    reports_.pop_front();
    return path;
}

void ScriptedPathSource::cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
}

} // namespace os
