#pragma once

#include "os/urlloading/httpcookiestorage.h"

#include <chrono>
#include <functional>
#include <memory>

class QObject;

namespace os {

// Runs a cookie store's persistence on a thread of its own, one call at a time and in
// the order given, so that a slow, prompting or hung keychain never holds up the thread
// that owns the store. Results come back as calls queued to the receiver's thread.
class PersistenceWorker {
public:
    PersistenceWorker(std::unique_ptr<HTTPCookiePersistence> persistence, QObject* receiver);
    // Waits for the queued work up to the flush bound, then lets the thread go: a call
    // that is still stuck in the keychain ends on its own and reports to nobody.
    ~PersistenceWorker();
    PersistenceWorker(const PersistenceWorker&) = delete;
    PersistenceWorker& operator=(const PersistenceWorker&) = delete;

    // Loads the kept cookies and calls loaded with them on the receiver's thread, unless
    // the worker is gone by then.
    void load(std::function<void(QList<HTTPCookie>)> loaded);
    // Saves cookies after everything queued before. A save that has not begun yet is
    // replaced by a newer one: each save is the whole list, so the last one is what counts.
    void save(QList<HTTPCookie> cookies);
    // Blocks until everything queued so far has ended or bound has passed; true when
    // nothing is left.
    bool waitUntilIdle(std::chrono::milliseconds bound);

    std::chrono::milliseconds flushBound{3000};

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace os
