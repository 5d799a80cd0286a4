#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace tallyworth {

// When a replay that stopped short tries again: a single-shot wait that doubles from the
// first to the longest, each jittered, and one reset back to the first.
class RetrySchedule {
public:
    explicit RetrySchedule(std::function<void()> retry);

    void setBackoff(std::chrono::milliseconds first, std::chrono::milliseconds longest);
    // Arms the timer for the current step's wait (three quarters to five quarters of it,
    // so that many clocks coming back together do not retry in step) and doubles the step.
    void schedule();
    // Stops the timer; the next wait is the first again.
    void reset();
    bool isScheduled() const { return timer_.isActive(); }
    // The wait the timer was last armed with.
    std::chrono::milliseconds lastWait() const { return timer_.intervalAsDuration(); }

private:
    QTimer timer_;
    std::chrono::milliseconds first_{std::chrono::seconds(5)};
    std::chrono::milliseconds longest_{std::chrono::minutes(5)};
    std::chrono::milliseconds next_ = first_;
};

} // namespace tallyworth
