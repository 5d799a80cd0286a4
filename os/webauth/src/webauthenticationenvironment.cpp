/*
 * Bundles the system browser, the shared URL handoff and this application's handler.
 */
#include "os/webauth/webauthenticationenvironment.h"

namespace os {

WebAuthenticationEnvironment WebAuthenticationEnvironment::system() {
    return {systemBrowser(), &URLHandoff::shared(), URLSchemeHandler::currentApplication()};
}

} // namespace os
