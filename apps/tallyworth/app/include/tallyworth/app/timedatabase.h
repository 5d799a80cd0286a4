#pragma once

#include "wexfield/store/databasemanager.h"

#include <QString>

#include <optional>

namespace tallyworth {

struct OpenedDatabase {
    wx::DatabaseManager database;
    // Why the file could not be used; the database is then in memory.
    std::optional<QString> failure;
};

// Opens "tallyworth.sqlite" in the "Tallyworth" folder of dataHome, making the folders
// it needs. When that fails, a fresh in-memory database stands in (a second try is made;
// the process stops when both fail).
OpenedDatabase openTimeDatabase(const QString& dataHome);

} // namespace tallyworth
