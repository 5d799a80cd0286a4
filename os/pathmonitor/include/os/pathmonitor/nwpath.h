#pragma once

namespace os {

// One report of a path monitor: whether the network can be used now, and how.
struct NWPath {
    enum class Status { satisfied, unsatisfied, requiresConnection };

    Status status = Status::unsatisfied;
    // The path goes through an interface the system counts as costly (a metered link).
    bool isExpensive = false;
    // The path is in a low-data mode.
    bool isConstrained = false;

    bool operator==(const NWPath&) const = default;
};

} // namespace os
