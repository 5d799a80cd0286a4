#pragma once

#include "os/webauth/browserlauncher.h"
#include "os/webauth/urlhandoff.h"
#include "os/webauth/urlschemehandler.h"

#include <QPointer>

namespace os {

// What a web-authentication session uses of the desktop. Tests replace the browser and
// the hand-off.
struct WebAuthenticationEnvironment {
    BrowserLauncher openBrowser;
    // Where callback URLs arrive; not owned.
    QPointer<URLHandoff> handoff;
    // Registered for the callback scheme at every start.
    URLSchemeHandler schemeHandler;

    // The system browser, the application's hand-off and its own executable.
    static WebAuthenticationEnvironment system();
};

} // namespace os
