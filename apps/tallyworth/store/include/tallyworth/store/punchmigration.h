#pragma once

#include "wexfield/store/databasemigrator.h"

namespace tallyworth {

// Registers the app's migration "v2.time.punch", which creates the table "punch" with
// its index punch_on_at. Hand it to wx::DatabaseManager::migrate.
void registerPunchMigration(wx::DatabaseMigrator& migrator);

} // namespace tallyworth
