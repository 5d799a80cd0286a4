#pragma once

#include "wexfield/store/database.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace wx {

// One connection used by one thread at a time; callers wait their turn. A thread that
// asks again while it holds the connection gets an error instead of a deadlock.
class ExclusiveConnection {
public:
    explicit ExclusiveConnection(Database database)
        : database_(std::move(database)) {}

    void use(const std::function<void(Database&)>& body);

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    Database database_;
};

} // namespace wx
