// Tallyworth: the desktop time clock.
#include "tallyworth/app/tallyworthapp.h"

#include "os/webauth/urlhandoff.h"
#include "wexfield/ui/desktopstyle.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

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
    wx::ui::useDesktopStyle();

    // One app per user session: a later launch hands its request to the running app,
    // which brings a window forward, and ends before it opens the database.
    os::URLHandoff& handoff = os::URLHandoff::shared();
    if (!handoff.listen()) {
        if (os::URLHandoff::forwardToRunningInstance(handoff.serverName(),
                                                     os::URLHandoff::urlsInArguments(QGuiApplication::arguments())))
            return 0;
        qWarning("tallyworth: no running instance answers on %s; starting on its own",
                 qPrintable(handoff.serverName()));
    }

    // The one model is made before any window exists.
    tallyworth::TallyworthApp app(tallyworth::TimeStore::live());
    app.answerLaterLaunches(handoff);
    app.openWindow();
    return QGuiApplication::exec();
}
