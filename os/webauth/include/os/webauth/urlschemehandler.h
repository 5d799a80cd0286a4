#pragma once

#include <QString>
#include <QStringList>

namespace os {

// The program that the desktop starts with a URL of a registered scheme: a second
// instance of the app, which forwards the URL to the running one (URLHandoff).
struct URLSchemeHandler {
    // Desktop file id without ".desktop"; the scheme is appended per registration.
    QString desktopFileID;
    QString name;
    QString executable;
    // Passed before the URL.
    QStringList arguments;

    // This application's own executable, named after the application.
    static URLSchemeHandler currentApplication();
};

// RFC 3986: a letter, then letters, digits, "+", "-" or ".".
bool isValidURLScheme(const QString& scheme);

// Makes handler the user's handler of URLs of scheme: writes a desktop entry with
// MimeType=x-scheme-handler/<scheme> under $XDG_DATA_HOME/applications and makes it the
// default for that type in $XDG_CONFIG_HOME/mimeapps.list (other entries are kept).
// False when the scheme or the handler cannot be written safely, or a file cannot be
// written.
bool registerURLSchemeHandler(const QString& scheme, const URLSchemeHandler& handler);

} // namespace os
