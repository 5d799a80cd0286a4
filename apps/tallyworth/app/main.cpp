// The desktop time clock's program.
#include "tallyworth/app/commandline.h"
#include "tallyworth/app/defaultclient.h"
#include "tallyworth/app/displayfailureguard.h"
#include "tallyworth/app/livetimestore.h"
#include "tallyworth/app/quitsignals.h"
#include "tallyworth/app/tallyworthapp.h"

#include "os/webauth/urlhandoff.h"
#include "wexfield/ui/desktopstyle.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <optional>

Q_IMPORT_QML_PLUGIN(Wexfield_UIPlugin)
Q_IMPORT_QML_PLUGIN(Tallyworth_UIPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

void tell(std::FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", qUtf8Printable(text));
}

} // namespace

int main(int argc, char** argv) {
    // Every message of the program, Qt's and the log's included, with one prefix
    // (QT_MESSAGE_PATTERN still wins).
    qSetMessagePattern(u"tallyworth: %{if-category}%{category}: %{endif}%{message}"_s);
    // Read before the application object exists: help and refusals need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const tallyworth::CommandLine command =
        tallyworth::readCommandLine(arguments, QProcessEnvironment::systemEnvironment());
    if (command.exitCode) {
        tell(*command.exitCode == 0 ? stdout : stderr, command.output);
        return *command.exitCode;
    }
    const tallyworth::ServiceURLChoice& service = command.service;

    std::optional<QGuiApplication> application;
    {
        const tallyworth::DisplayFailureGuard noDisplay;
        application.emplace(argc, argv);
    }
    // Asked to end by a signal, the app ends as File > Quit does; one that comes before the
    // event loop runs waits for it.
    tallyworth::QuitSignals quitSignals;
    // The preferences file: $XDG_CONFIG_HOME/Tallyworth/Tallyworth.conf.
    QGuiApplication::setOrganizationName(u"Tallyworth"_s);
    QGuiApplication::setApplicationName(u"Tallyworth"_s);
    QGuiApplication::setApplicationDisplayName(u"Tallyworth"_s);
    QGuiApplication::setDesktopFileName(u"tallyworth"_s);
    wx::ui::useDesktopStyle();

    // One app per user session: a later launch hands its request to the running app,
    // which brings a window forward, and ends before it opens the database.
    os::URLHandoff& handoff = os::URLHandoff::shared();
    if (!handoff.listen()) {
        // Only the positional arguments: an option's value (a service URL) is no request.
        const QStringList request =
            QStringList{QGuiApplication::arguments().constFirst()} + command.positionalArguments;
        if (os::URLHandoff::forwardToRunningInstance(handoff.serverName(),
                                                     os::URLHandoff::urlsInArguments(request))) {
            tell(stderr, tallyworth::programMessage(u"Tallyworth is already running; "
                                                    "its window comes forward."_s));
            // The running app keeps the address it started with.
            if (service.url)
                tell(stderr, tallyworth::programMessage(
                                 u"the service address given to this launch is not used: "
                                 "it applies only when Tallyworth is not running yet."_s));
            return 0;
        }
        tell(stderr, tallyworth::programMessage(u"no running instance answers on %1; starting on its own"_s
                                                    .arg(handoff.serverName())));
    }

    int exitCode = 0;
    {
        // The one model is made before any window exists.
        tallyworth::TallyworthApp app([&service] {
            return tallyworth::makeLiveTimeStore(service.url ? tallyworth::makeDefaultClient(*service.url)
                                                             : tallyworth::makeDefaultClient());
        });
        app.answerLaterLaunches(handoff);
        QObject::connect(&quitSignals, &tallyworth::QuitSignals::quitRequested, &app,
                         &tallyworth::TallyworthApp::quit);
        app.openWindow();
        exitCode = QGuiApplication::exec();
    }
    // The model's tasks were asked to stop as it went; their wake-ups are posted events.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return exitCode;
}
