#include "wexfield/store/databasewriter.h"

#include "transaction.h"

namespace wx {

void DatabaseWriter::writeInTransaction(const Body& body) {
    withWriterConnection(
        [&](Database& db) { inTransaction(db, TransactionKind::immediate, body); });
}

void DatabaseWriter::readInTransaction(const Body& body) {
    // One transaction, so that every statement of the body sees the same state.
    withReaderConnection([&](Database& db) { inTransaction(db, TransactionKind::deferred, body); });
}

} // namespace wx
