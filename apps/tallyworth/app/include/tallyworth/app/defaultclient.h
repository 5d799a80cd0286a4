#pragma once

#include <memory>

class QUrl;

namespace wx {
class HTTPClient;
}

namespace tallyworth {

// The client of the running app, from the compiled-in settings: identity "time" /
// "Tallyworth" with the service base URL, the shared URL session, no credentials and
// the default retry policy. Stops the process when the base URL setting is no URL.
std::shared_ptr<wx::HTTPClient> makeDefaultClient();
// The same client for the service at baseURL.
std::shared_ptr<wx::HTTPClient> makeDefaultClient(const QUrl& baseURL);

} // namespace tallyworth
