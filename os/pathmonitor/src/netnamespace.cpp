#include "netnamespace.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <system_error>
#include <thread>

namespace os {

namespace {

constexpr const char* threadNamespace = "/proc/thread-self/ns/net";

bool isThreadNamespace(int fd) {
    struct stat held {};
    struct stat current {};
    return ::fstat(fd, &held) == 0 && ::stat(threadNamespace, &current) == 0 &&
           held.st_dev == current.st_dev && held.st_ino == current.st_ino;
}

} // namespace

NetNamespace::NetNamespace()
    : fd_(::open(threadNamespace, O_RDONLY | O_CLOEXEC)) {}

NetNamespace::~NetNamespace() {
    if (fd_ >= 0)
        ::close(fd_);
}

void NetNamespace::run(const std::function<void()>& work) const {
    // Joining a namespace needs privileges, and the thread stays in it: only a thread of
    // its own joins, and only when the caller is elsewhere.
    if (fd_ < 0 || isThreadNamespace(fd_)) {
        work();
        return;
    }
    std::exception_ptr failure;
    std::thread([&] {
        try {
            if (::setns(fd_, CLONE_NEWNET) != 0)
                throw std::system_error(errno, std::generic_category(), "setns");
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }).join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace os
