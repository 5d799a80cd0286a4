#pragma once

#include <functional>

namespace os {

// The network namespace of the thread that made it. Sockets belong to the namespace of
// the thread that opens them; this lets a later thread open them where the first were.
class NetNamespace {
public:
    // The calling thread's namespace; unknown when /proc is not mounted.
    NetNamespace();
    ~NetNamespace();
    NetNamespace(const NetNamespace&) = delete;
    NetNamespace& operator=(const NetNamespace&) = delete;

    // Runs work in this namespace: on the calling thread when it is there already (or the
    // namespace is unknown), else on a short-lived thread that joins it. What work throws,
    // and std::system_error when the namespace cannot be joined, reach the caller.
    void run(const std::function<void()>& work) const;

private:
    int fd_ = -1;
};

} // namespace os
