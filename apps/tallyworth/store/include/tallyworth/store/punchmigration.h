#pragma once

#include "wexfield/store/databasemigrator.h"

namespace tallyworth {

// Registers the app's migrations, in order: "v2.time.punch", which creates the table
// "punch" with its index punch_on_at, and "v3.time.queued-punch", which creates
// "queued_punch" (the owner of each queued punch) with its index queued_punch_on_owner.
// Hand it to wx::DatabaseManager::migrate.
void registerPunchMigration(wx::DatabaseMigrator& migrator);

} // namespace tallyworth
