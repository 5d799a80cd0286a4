// Tallyworth: the desktop time clock.
#include "tallyworth/app/serviceurloption.h"
#include "tallyworth/app/tallyworthapp.h"
#include "tallyworth/model/defaultclient.h"

#include "os/webauth/urlhandoff.h"
#include "wexfield/ui/desktopstyle.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Wexfield_UIPlugin)
Q_IMPORT_QML_PLUGIN(Tallyworth_UIPlugin)

using namespace Qt::Literals::StringLiterals;

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    // The preferences file: $XDG_CONFIG_HOME/Tallyworth/Tallyworth.conf.
    QGuiApplication::setOrganizationName(u"Tallyworth"_s);
    QGuiApplication::setApplicationName(u"Tallyworth"_s);
    QGuiApplication::setApplicationDisplayName(u"Tallyworth"_s);
    QGuiApplication::setDesktopFileName(u"tallyworth"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Tallyworth, a time clock: clock in and out, online or offline."_s);
    parser.addHelpOption();
    tallyworth::addServiceURLOption(parser);
    parser.process(application);
    const tallyworth::ServiceURLChoice service =
        tallyworth::chooseServiceURL(parser, QProcessEnvironment::systemEnvironment());
    if (service.refusal) {
        std::fprintf(stderr, "tallyworth: %s\n", qUtf8Printable(*service.refusal));
        return 2;
    }
    wx::ui::useDesktopStyle();

    // One app per user session: a later launch hands its request to the running app,
    // which brings a window forward, and ends before it opens the database.
    os::URLHandoff& handoff = os::URLHandoff::shared();
    if (!handoff.listen()) {
        // Only the positional arguments: an option's value (a service URL) is no request.
        const QStringList request = QStringList{QGuiApplication::arguments().constFirst()} + parser.positionalArguments();
        if (os::URLHandoff::forwardToRunningInstance(handoff.serverName(), os::URLHandoff::urlsInArguments(request)))
            return 0;
        qWarning("tallyworth: no running instance answers on %s; starting on its own",
                 qPrintable(handoff.serverName()));
    }

    // The one model is made before any window exists.
    tallyworth::TallyworthApp app([&service] {
        return tallyworth::TimeStore::live(service.url ? tallyworth::makeDefaultClient(*service.url) : nullptr);
    });
    app.answerLaterLaunches(handoff);
    app.openWindow();
    return QGuiApplication::exec();
}
