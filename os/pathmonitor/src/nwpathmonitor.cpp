#include "os/pathmonitor/nwpathmonitor.h"

#include "os/pathmonitor/netlinkpathsource.h"

#include <QStringList>

#include <pthread.h>

#include <mutex>
#include <thread>

namespace os {

// What the monitor shares with its thread, so that the thread can outlive the monitor when
// the monitor is dropped from inside its own handler.
struct NWPathMonitor::Shared {
    std::shared_ptr<PathReportSource> source;
    // Held while the handler runs; recursive so that the handler may cancel.
    std::recursive_mutex mutex;
    PathUpdateHandler handler;
    bool started = false;
    bool cancelled = false;
    std::thread thread;

    void run() {
        while (const auto path = source->next()) {
            std::lock_guard lock(mutex);
            if (cancelled)
                break;
            if (handler)
                handler(*path);
        }
        // The handler may hold what keeps the monitor alive; let it go with the thread.
        PathUpdateHandler released;
        std::lock_guard lock(mutex);
        std::swap(released, handler);
    }
};

namespace {

void nameCurrentThread(const QString& queueLabel) {
    // Thread names are limited to 15 bytes: keep the most telling part of the label.
    const QByteArray name = queueLabel.split(u'.').constLast().toUtf8().left(15);
    pthread_setname_np(pthread_self(), name.constData());
}

} // namespace

NWPathMonitor::NWPathMonitor() : NWPathMonitor(std::make_shared<NetlinkPathSource>()) {}

NWPathMonitor::NWPathMonitor(std::shared_ptr<PathReportSource> source)
    : shared_(std::make_shared<Shared>()) {
    shared_->source = std::move(source);
}

NWPathMonitor::~NWPathMonitor() {
    cancel();
    if (!shared_->thread.joinable())
        return;
    if (shared_->thread.get_id() == std::this_thread::get_id())
        shared_->thread.detach(); // dropped by its own handler: the thread ends by itself
    else
        shared_->thread.join();
}

void NWPathMonitor::setPathUpdateHandler(PathUpdateHandler handler) {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->started)
        shared_->handler = std::move(handler);
}

void NWPathMonitor::start(const QString& queueLabel) {
    std::lock_guard lock(shared_->mutex);
    if (shared_->started || shared_->cancelled)
        return;
    shared_->started = true;
    shared_->thread = std::thread([shared = shared_, queueLabel] {
        nameCurrentThread(queueLabel);
        shared->run();
    });
}

void NWPathMonitor::cancel() {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->cancelled)
            return;
        shared_->cancelled = true;
    }
    shared_->source->cancel();
}

} // namespace os
