#pragma once

#include <algorithm>
#include <climits>
#include <cmath>

namespace os {

// A time-out in seconds as a timer's milliseconds: at least one, at most what a timer takes.
inline int deadlineMilliseconds(double seconds) {
    return int(std::min<double>(INT_MAX, std::max(1.0, std::ceil(seconds * 1000))));
}

} // namespace os
