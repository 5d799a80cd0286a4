// Tallyworth: the desktop time clock.
#include "tallyworth/app/tallyworthapp.h"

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

    // The one model is made before any window exists.
    tallyworth::TallyworthApp app(tallyworth::TimeStore::live());
    app.openWindow();
    return QGuiApplication::exec();
}
