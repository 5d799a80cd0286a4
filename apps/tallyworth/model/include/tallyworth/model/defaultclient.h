#pragma once

#include <QUrl>

#include <memory>
#include <optional>

namespace wx {
class HTTPClient;
}

namespace tallyworth {

// The client of the running app, from the compiled-in settings: identity "time" /
// "Tallyworth" with the service base URL, the shared URL session, no credentials and
// the default retry policy. A given base URL replaces the compiled-in one. Stops the
// process when the base URL setting is no URL.
std::shared_ptr<wx::HTTPClient> makeDefaultClient(const std::optional<QUrl>& baseURL = std::nullopt);

} // namespace tallyworth
