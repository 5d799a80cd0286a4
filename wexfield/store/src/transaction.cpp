#include "transaction.h"
#include "storelog.h"

using namespace Qt::Literals::StringLiterals;

namespace wx {

void inTransaction(Database& db, TransactionKind kind, const std::function<void(Database&)>& body) {
    // IMMEDIATE takes the write lock up front, so a busy database is waited for at BEGIN
    // rather than failing when a read transaction tries to become a write.
    db.execute(kind == TransactionKind::immediate ? u"BEGIN IMMEDIATE"_s : u"BEGIN DEFERRED"_s);
    try {
        body(db);
        db.execute(u"COMMIT"_s);
    } catch (...) {
        // SQLite may have rolled back by itself (a full disk, for example).
        if (db.isInsideTransaction()) {
            try {
                db.execute(u"ROLLBACK"_s);
            } catch (...) {
                storeLog().failure(u"Could not roll back a failed transaction"_s,
                                   std::current_exception());
            }
        }
        throw;
    }
}

} // namespace wx
