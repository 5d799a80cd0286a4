#pragma once

#include "wexfield/store/databasewriter.h"

#include <QStringList>

#include <functional>

namespace wx {

// An ordered list of named migrations. Applying it runs, in registration order, each
// migration whose identifier is not yet recorded in the bookkeeping table, each in its
// own transaction that also records the identifier. A failing migration rolls back and
// stops the run; those committed before it stay applied. Recorded identifiers that the
// migrator does not know are ignored.
class DatabaseMigrator {
public:
    // deferred: the body runs with foreign-key enforcement suspended and the keys are
    // checked once before the migration commits. immediate: enforcement stays on.
    enum class ForeignKeyChecks { deferred, immediate };
    using Migration = std::function<void(Database&)>;

    static constexpr const char* bookkeepingTableName = "wx_migrations";

    // Registering an identifier twice is a programming error: throws std::logic_error.
    void registerMigration(const QString& identifier, Migration body,
                           ForeignKeyChecks checks = ForeignKeyChecks::deferred);

    QStringList identifiers() const;

    void migrate(DatabaseWriter& writer) const;

    // The recorded identifiers in the order they were applied (empty before the first run).
    static QStringList appliedIdentifiers(Database& db);

private:
    struct Entry {
        QString identifier;
        Migration body;
        ForeignKeyChecks checks;
    };
    void apply(Database& db, const Entry& migration) const;

    QList<Entry> migrations_;
};

} // namespace wx
