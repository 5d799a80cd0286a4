/*
 * Lets one thread at a time use a connection under mutex_; owner_ records the holding thread, so a
 * call made again from inside its own body fails instead of deadlocking.
 */
#include "exclusiveconnection.h"

#include "wexfield/store/databaseerror.h"

#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace wx {

void ExclusiveConnection::use(const std::function<void(Database&)>& body) {
    if (owner_.load() == std::this_thread::get_id())
        throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE,
                            u"database connection used again from inside its own access"_s);
    std::lock_guard lock(mutex_);
    owner_.store(std::this_thread::get_id());
    struct Release {
        std::atomic<std::thread::id>& owner;
        // Declared after the lock, so the owner is cleared before the mutex is released, even when
        // body throws.
        ~Release() { owner.store(std::thread::id{}); }
    } release{owner_};
    body(database_);
}

} // namespace wx
