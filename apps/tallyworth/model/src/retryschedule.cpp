/*
 * Fires the given callback once after a jittered, doubling delay; reset stops it and starts the
 * steps over.
 */
#include "tallyworth/model/retryschedule.h"

#include <QRandomGenerator>

#include <algorithm>

namespace tallyworth {

RetrySchedule::RetrySchedule(std::function<void()> retry) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, std::move(retry));
}

void RetrySchedule::setBackoff(std::chrono::milliseconds first, std::chrono::milliseconds longest) {
    first_ = first;
    // A longest below first is raised to first, so the cap never shortens the first step.
    longest_ = std::max(first, longest);
    next_ = first_;
}

void RetrySchedule::schedule() {
    const auto step = next_;
    // Doubles the next step up to longest_. Example: first 1 s and longest 8 s give 1, 2, 4, 8, 8
    // s.
    next_ = std::min(longest_, step * 2);
    // A factor in [0.75, 1.25), so a 4 s step waits from 3 up to 5 s.
    const double factor = 0.75 + 0.5 * QRandomGenerator::global()->generateDouble();
    timer_.start(std::chrono::milliseconds(qint64(double(step.count()) * factor)));
}

void RetrySchedule::reset() {
    timer_.stop();
    next_ = first_;
}

} // namespace tallyworth
