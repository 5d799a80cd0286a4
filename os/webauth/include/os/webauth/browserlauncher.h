#pragma once

#include <QUrl>

#include <functional>

namespace os {

// Opens url in a web browser; false when no browser could be started. A launcher that
// can open a private window honours prefersEphemeral; the system browser cannot.
using BrowserLauncher = std::function<bool(const QUrl& url, bool prefersEphemeral)>;

// The user's default browser, through the desktop (QDesktopServices).
BrowserLauncher systemBrowser();

} // namespace os
