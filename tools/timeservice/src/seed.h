#pragma once

#include "records.h"

#include <QByteArray>
#include <QList>

namespace timeservice {

// Reads a seed file:
//   {"users": [{"email": "...", "password": "...", "name": "...", "org": "...", "role": "...",
//               "is_manager": false,
//               "projects": [{"project_code": "OPS", "name": "Operations", "status": "active"}]}]}
// email, password and name are required; org and role default to "", is_manager to
// false, projects to none; a project needs a name. Throws BadInput.
QList<SeedUser> readSeed(const QByteArray& json);

} // namespace timeservice
