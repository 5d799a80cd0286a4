#include "os/webauth/browserlauncher.h"

#include <QDesktopServices>

namespace os {

BrowserLauncher systemBrowser() {
    // The desktop offers no portable way to ask the browser for a private window.
    return [](const QUrl& url, bool) { return QDesktopServices::openUrl(url); };
}

} // namespace os
