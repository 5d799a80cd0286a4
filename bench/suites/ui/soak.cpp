// A long run of the app, reporting how its resident memory grows: signed in against a
// stand-in time service of its own, clocked in with the clock ticking, a refresh every
// few seconds, and the network going away now and then (the model sees offline and the
// service drops every connection) and coming back. Prints the resident memory once a
// minute and, at the end, its growth after the first minute.
//
//   wx_ui_soak [--minutes N]   (30 by default; bench/soak runs it)
#include "residentmemory.h"
#include "tallyworth/app/tallyworthapp.h"
#include "tallyworth/app/defaultclient.h"
#include "tallyworth/app/timedatabase.h"

#include "os/pathmonitor/scriptedpathsource.h"
#include "os/userdefaults/userdefaults.h"
#include "timeservice/testing/testserver.h"
#include "wexfield/sync/reachability.h"
#include "wexfield/ui/desktopstyle.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Wexfield_UIPlugin)
Q_IMPORT_QML_PLUGIN(Tallyworth_UIPlugin)

using namespace Qt::Literals::StringLiterals;
using timeservice::testing::PlannedFault;

namespace {

constexpr int refreshSeconds = 5;
constexpr int flapEverySeconds = 45;
constexpr int offlineSeconds = 10;

os::NWPath path(os::NWPath::Status status) {
    return {status, false, false};
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const QStringList args = application.arguments();
    const qsizetype minutesAt = args.indexOf(u"--minutes"_s);
    const int minutes = minutesAt > 0 ? args.value(minutesAt + 1).toInt() : 30;
    if (minutes < 2) {
        std::fprintf(stderr, "usage: wx_ui_soak [--minutes N] (N >= 2)\n");
        return 2;
    }

    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", scratch.filePath(u"config"_s).toUtf8());
    qputenv("XDG_DATA_HOME", scratch.filePath(u"data"_s).toUtf8());
    QGuiApplication::setOrganizationName(u"Tallyworth"_s);
    QGuiApplication::setApplicationName(u"Tallyworth"_s);
    wx::ui::useDesktopStyle();

    timeservice::testing::TestServer server;
    const timeservice::SeedUser user = server.users().front();
    auto network = std::make_shared<os::ScriptedPathSource>();
    network->report(path(os::NWPath::Status::satisfied));
    os::UserDefaults defaults(scratch.filePath(u"defaults.conf"_s));
    tallyworth::OpenedDatabase opened = tallyworth::openTimeDatabase(scratch.filePath(u"data"_s));
    tallyworth::TallyworthApp app(std::make_unique<tallyworth::TimeStore>(
        opened.database, tallyworth::makeDefaultClient(server.baseURL()), defaults,
        [network] { return wx::Reachability::states(network); }));
    tallyworth::TimeStore& store = app.store();
    app.openWindow();
    store.startSignIn(user.email, user.password);

    // Clocks in once signed in with the projects known; then the clock ticks.
    QTimer clockIn;
    QObject::connect(&clockIn, &QTimer::timeout, [&] {
        if (store.isClockedIn()) {
            clockIn.stop();
        } else if (store.isReady() && !store.isBusy() && !store.projects().isEmpty()) {
            store.setSelectedProjectID(store.projects().front().id);
            store.setTask(u"Soak"_s);
            store.startPunch();
        }
    });
    clockIn.start(500);

    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, [&] {
        store.refreshToday();
        store.refreshProjects();
    });
    refresh.start(refreshSeconds * 1000);

    QTimer flap;
    QObject::connect(&flap, &QTimer::timeout, [&] {
        network->report(path(os::NWPath::Status::unsatisfied));
        server.planFault(PlannedFault::drop(QString(), 1000000));
        QTimer::singleShot(offlineSeconds * 1000, [&] {
            server.clearFaults();
            network->report(path(os::NWPath::Status::satisfied));
        });
    });
    flap.start(flapEverySeconds * 1000);

    long firstMinuteKb = 0;
    int minute = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        ++minute;
        const long kb = residentKilobytes();
        if (minute == 1)
            firstMinuteKb = kb;
        std::printf("minute %d rss-kb %ld clocked-in %d queued %lld\n", minute, kb, int(store.isClockedIn()),
                    static_cast<long long>(store.queuedCount()));
        std::fflush(stdout);
        if (minute == minutes) {
            const double growth = 100.0 * double(kb - firstMinuteKb) / double(firstMinuteKb);
            std::printf("rss growth after the first minute: %.2f%% (%ld kB -> %ld kB over %d minutes)\n", growth,
                        firstMinuteKb, kb, minutes - 1);
            QCoreApplication::exit(0);
        }
    });
    sample.start(60 * 1000);
    return QGuiApplication::exec();
}
