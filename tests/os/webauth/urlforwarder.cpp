// A stand-in second instance of an app: started by the desktop with a callback URL, it
// forwards the URL to the running instance and exits (0 when it was taken); started
// without URLs, it asks the running instance for a window.
#include "os/webauth/urlhandoff.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2)
        return 2;
    // forwarder <server name> <url>...
    const QStringList withoutServerName = QStringList{arguments[0]} + arguments.mid(2);
    return os::URLHandoff::forwardToRunningInstance(arguments[1], os::URLHandoff::urlsInArguments(withoutServerName))
               ? 0
               : 1;
}
