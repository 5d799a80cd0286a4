/*
 * Runs cookie loads and saves in order on one detached thread, against a shared State that the
 * thread keeps alive even after its owner is gone. load() posts its result back to the receiver
 * through the event loop. save() coalesces: while a save is queued, newer lists only replace what
 * that save will write. The destructor waits up to flushBound for the queue to drain, then
 * detaches the receiver, drops unstarted jobs and tells the thread to stop.
 */
#include "persistenceworker.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QObject>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace os {

namespace {
Q_LOGGING_CATEGORY(persistenceLog, "os.urlloading")
}

// Shared by the owner and the thread, so that a thread left behind in a hung call still
// has everything it touches.
struct PersistenceWorker::State {
    using Job = std::function<void(State&)>;

    std::unique_ptr<HTTPCookiePersistence> persistence;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> jobs;
    std::optional<QList<HTTPCookie>> latestSave; // the list the queued save will write
    bool running = false;
    bool stopping = false;
    QObject* receiver = nullptr; // null once the owner is gone

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            // The thread returns only when it is woken with no job queued. The destructor clears
            // the queue before setting stopping, so this happens on stop.
            changed.wait(lock, [&] { return stopping || !jobs.empty(); });
            if (jobs.empty())
                return;
            Job job = std::move(jobs.front());
            jobs.pop_front();
            running = true;
            // Unlocked during the job, so that enqueue() and waitUntilIdle() are not held up by a
            // slow backend.
            lock.unlock();
            job(*this);
            lock.lock();
            running = false;
            // Wakes waitUntilIdle(), whose condition depends on running.
            changed.notify_all();
        }
    }

    void enqueue(Job job) {
        const std::scoped_lock lock(mutex);
        jobs.push_back(std::move(job));
        changed.notify_all();
    }
};

PersistenceWorker::PersistenceWorker(std::unique_ptr<HTTPCookiePersistence> persistence, QObject* receiver)
    : state_(std::make_shared<State>()) {
    state_->persistence = std::move(persistence);
    state_->receiver = receiver;
    // The thread holds its own shared_ptr copy, so State outlives the worker if a job hangs.
    std::thread([state = state_] { state->run(); }).detach();
}

PersistenceWorker::~PersistenceWorker() {
    // The wait is bounded; after it, any jobs not yet started are dropped.
    if (!waitUntilIdle(flushBound))
        qCWarning(persistenceLog) << "the keychain did not answer in time: the latest cookie change may not be kept";
    const std::scoped_lock lock(state_->mutex);
    state_->receiver = nullptr;
    state_->stopping = true;
    state_->jobs.clear();
    state_->changed.notify_all();
}

void PersistenceWorker::load(std::function<void(QList<HTTPCookie>)> loaded) {
    state_->enqueue([loaded = std::move(loaded)](State& state) {
        QList<HTTPCookie> kept = state.persistence->loadAll();
        // Posted under the lock: the owner clears the receiver under it before it goes.
        const std::scoped_lock lock(state.mutex);
        if (state.receiver)
            QMetaObject::invokeMethod(
                state.receiver, [loaded, kept = std::move(kept)] { loaded(kept); }, Qt::QueuedConnection);
    });
}

void PersistenceWorker::save(QList<HTTPCookie> cookies) {
    {
        const std::scoped_lock lock(state_->mutex);
        // A save job that has not yet taken its list exists. Only the list is replaced, so three
        // quick saves write the last list once.
        const bool queued = state_->latestSave.has_value();
        state_->latestSave = std::move(cookies);
        if (queued)
            return;
    }
    state_->enqueue([](State& state) {
        std::optional<QList<HTTPCookie>> cookies;
        {
            const std::scoped_lock lock(state.mutex);
            // Emptying latestSave lets the next save() enqueue a new job.
            cookies.swap(state.latestSave);
        }
        state.persistence->saveAll(*cookies);
    });
}

bool PersistenceWorker::waitUntilIdle(std::chrono::milliseconds bound) {
    std::unique_lock lock(state_->mutex);
    // Idle means nothing is queued and nothing is running. The result is false if bound passes
    // first.
    return state_->changed.wait_for(lock, bound, [&] { return state_->jobs.empty() && !state_->running; });
}

} // namespace os
