/*
 * Serves writers and readers from one private in-memory database behind an ExclusiveConnection, so
 * every body runs alone on the same connection. Reader bodies run with query_only switched on,
 * which makes any write fail, and it is switched off again when the body ends or throws.
 */
#include "wexfield/store/databasequeue.h"

#include "connection.h"
#include "exclusiveconnection.h"
#include "storelog.h"

#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace wx {

namespace {
Database openInMemory() {
    // Unnamed, so no other connection can share it.
    Database db = openConnection(u":memory:"_s,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    db.execute(u"PRAGMA foreign_keys = ON"_s);
    return db;
}
} // namespace

DatabaseQueue::DatabaseQueue()
    : connection_(std::make_unique<ExclusiveConnection>(openInMemory())) {}

DatabaseQueue::~DatabaseQueue() = default;

void DatabaseQueue::withWriterConnection(const Body& body) {
    connection_->use(body);
}

void DatabaseQueue::withReaderConnection(const Body& body) {
    connection_->use([&](Database& db) {
        // Set inside use, so no other thread can see the connection in read-only mode.
        db.execute(u"PRAGMA query_only = ON"_s);
        struct Restore {
            Database& db;
            // Failing to restore is logged rather than thrown, since throwing from a destructor
            // during unwinding would terminate.
            ~Restore() {
                try {
                    db.execute(u"PRAGMA query_only = OFF"_s);
                } catch (...) {
                    storeLog().failure(u"Could not make the connection writable again"_s,
                                       std::current_exception());
                }
            }
        } restore{db};
        body(db);
    });
}

} // namespace wx
