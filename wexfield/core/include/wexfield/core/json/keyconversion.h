#pragma once

#include <QString>
#include <QStringView>

namespace wx::json {

// camelCase field name to snake_case key: projectId -> project_id, myURLValue ->
// my_url_value. Underscores at the start and end stay in place.
QString convertToSnakeCase(QStringView name);

// snake_case key to camelCase: project_id -> projectId, event_ID -> eventId. A key
// without "_" is returned unchanged; leading and trailing underscores stay in place.
QString convertFromSnakeCase(QStringView key);

} // namespace wx::json
