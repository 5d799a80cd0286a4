#pragma once

#include "wexfield/store/databasemigrator.h"
#include "wexfield/store/databasewriter.h"

#include <functional>
#include <memory>

namespace wx {

// The one owner of the local database. Every constructor brings the schema up to date
// with the kit's migrations ("v1.outbox": the outbox table). A copyable handle: copies
// share one writer, and the connections close when the last holder of it is gone.
class DatabaseManager {
public:
    // Opens the file as a connection pool (write-ahead log, synchronous NORMAL, foreign
    // keys on). The folder must exist. Throws DatabaseError when the file cannot be
    // opened or a migration fails.
    explicit DatabaseManager(const QString& path);
    // A new private in-memory database on one connection.
    static DatabaseManager inMemory();
    // Wraps a database the caller opened; throws std::invalid_argument for a null writer.
    explicit DatabaseManager(std::shared_ptr<DatabaseWriter> writer);

    const std::shared_ptr<DatabaseWriter>& writer() const { return writer_; }

    // Applies the kit's migrations and then those that registration adds to the migrator
    // it is given (called exactly once), skipping those already applied.
    void migrate(const std::function<void(DatabaseMigrator&)>& registration);

    // A new migrator holding the kit's migrations.
    static DatabaseMigrator migrator();

private:
    std::shared_ptr<DatabaseWriter> writer_;
};

} // namespace wx
