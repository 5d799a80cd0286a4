// Shows one window and reports on stdout, one "name value" line each:
//   first-frame     after the window's first frame
//   first-frame-cpu-ms  CPU time the process used up to that frame (all its threads)
//   rss-kb          resident memory 1 s after that frame
//   clocked-in      once the punch screen is clocked in (with --clock-in)
//   cpu-ms          CPU time used while sitting --sit seconds afterwards (when given;
//                   with --clock-in, from 2 s after the clock-in)
//
//   wx_ui_bench_probe controls|ticking|punch [--sit SECONDS] [--service URL] [--clock-in]
//   wx_ui_bench_probe prepare
//
// "controls" is a minimal Qt Quick Controls window in the app's style; "ticking" a bare
// Text updated once a second. "punch" starts the app with a cached profile, talking to
// the service at URL, so that its window opens on the punch screen; it reads the service's
// session cookie from the first line of stdin. With --clock-in it clocks in after the
// first frame and sits with the clock ticking. "prepare" writes that cached profile and
// makes the app's database, and ends; run it first, untimed, with the same XDG_CONFIG_HOME
// and XDG_DATA_HOME (a scratch folder), as a signed-in user's app finds both written.
#include "residentmemory.h"
#include "tallyworth/app/tallyworthapp.h"
#include "tallyworth/app/defaultclient.h"
#include "tallyworth/app/livetimestore.h"

#include "os/urlloading/httpcookiestorage.h"
#include "os/userdefaults/userdefaults.h"
#include "wexfield/ui/desktopstyle.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

Q_IMPORT_QML_PLUGIN(Wexfield_UIPlugin)
Q_IMPORT_QML_PLUGIN(Tallyworth_UIPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

double cpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void report(const char* name, double value) {
    std::printf("%s %.3f\n", name, value);
    std::fflush(stdout);
}

struct Options {
    QString mode;
    int sitSeconds = 0;
    QUrl service;
    bool clockIn = false;
};

Options parse(const QStringList& args) {
    Options options;
    options.mode = args.value(1);
    for (qsizetype i = 2; i < args.size(); ++i) {
        if (args[i] == u"--sit"_s)
            options.sitSeconds = args.value(++i).toInt();
        else if (args[i] == u"--service"_s)
            options.service = QUrl(args.value(++i));
        else if (args[i] == u"--clock-in"_s)
            options.clockIn = true;
    }
    return options;
}

// Sits for the given seconds, reports the CPU time used meanwhile and quits.
void sitAndQuit(QObject* context, int sitSeconds) {
    const double cpuBefore = cpuMilliseconds();
    QTimer::singleShot(sitSeconds * 1000, context, [=] {
        if (sitSeconds > 0)
            report("cpu-ms", cpuMilliseconds() - cpuBefore);
        QCoreApplication::exit(0);
    });
}

// After the first frame: memory 1 s later, then whenReady (which ends with sitAndQuit).
void measureAfterFirstFrame(QQuickWindow* window, std::function<void()> whenReady) {
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [=] {
        QObject::disconnect(*connection);
        report("first-frame", 1);
        report("first-frame-cpu-ms", cpuMilliseconds());
        QTimer::singleShot(1000, window, [=] {
            report("rss-kb", double(residentKilobytes()));
            whenReady();
        });
    });
}

int runQml(const char* qml, int sitSeconds) {
    QQmlApplicationEngine engine;
    engine.loadData(qml);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().front());
    measureAfterFirstFrame(window, [=] { sitAndQuit(window, sitSeconds); });
    return QGuiApplication::exec();
}

constexpr int settleMs = 2000;

// Clocks in on the first project once the punch screen has its projects, then sits.
void clockInThenSit(tallyworth::TimeStore& store, QObject* context, int sitSeconds) {
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [&store, context, sitSeconds, attempt] {
        if (store.isClockedIn()) {
            report("clocked-in", 1);
            // The sitting measures the ticking clock, not the punch's own follow-up (the
            // refresh it starts, the open punch's block appearing): that settles first.
            QTimer::singleShot(settleMs, context, [=] { sitAndQuit(context, sitSeconds); });
            return;
        }
        if (!store.isBusy() && !store.projects().isEmpty()) {
            store.setSelectedProjectID(store.projects().front().id);
            store.setTask(u"Bench"_s);
            store.startPunch();
        }
        QTimer::singleShot(100, context, *attempt);
    };
    (*attempt)();
}

void nameTheApp() {
    QGuiApplication::setOrganizationName(u"Tallyworth"_s);
    QGuiApplication::setApplicationName(u"Tallyworth"_s);
}

// The profile and the database a signed-in user's app finds on its next start.
int prepareProfile() {
    nameTheApp();
    os::UserDefaults::standard().set(R"({"email":"bench@example.test","name":"Bench","org":"Bench Org","role":"member"})",
                                     u"tallyworth.profile"_s);
    tallyworth::makeLiveTimeStore(tallyworth::makeDefaultClient(QUrl(u"http://127.0.0.1:9/"_s)));
    return 0;
}

int runPunch(const Options& options) {
    nameTheApp();
    wx::ui::useDesktopStyle();
    std::string cookie;
    std::getline(std::cin, cookie);
    os::HTTPCookieStorage::shared().setCookiesFromUrl(QNetworkCookie::parseCookies(QByteArray::fromStdString(cookie)),
                                                      options.service);

    tallyworth::TallyworthApp app(
        [&] { return tallyworth::makeLiveTimeStore(tallyworth::makeDefaultClient(options.service)); });
    QQuickWindow* window = app.openWindow();
    measureAfterFirstFrame(window, [&] {
        // A screen that failed to load would be quick to show and measure nothing.
        if (!window->findChild<QQuickItem*>(u"punchHome"_s)) {
            std::fprintf(stderr, "the punch screen is not shown\n");
            QCoreApplication::exit(1);
            return;
        }
        if (options.clockIn)
            clockInThenSit(app.store(), window, options.sitSeconds);
        else
            sitAndQuit(window, options.sitSeconds);
    });
    return QGuiApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const Options options = parse(application.arguments());
    if (options.mode == u"controls") {
        QQuickStyle::setStyle(u"Fusion"_s);
        return runQml(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow { visible: true; width: 440; height: 640; Label { text: "Tallyworth" } }
)",
                      options.sitSeconds);
    }
    if (options.mode == u"ticking")
        return runQml(R"(
import QtQuick
Window {
    visible: true; width: 440; height: 640
    Text { id: clock; text: new Date().toLocaleTimeString() }
    Timer { interval: 1000; running: true; repeat: true; onTriggered: clock.text = new Date().toLocaleTimeString() }
}
)",
                      options.sitSeconds);
    if (options.mode == u"prepare")
        return prepareProfile();
    if (options.mode == u"punch" && options.service.isValid())
        return runPunch(options);
    std::fprintf(stderr, "usage: wx_ui_bench_probe controls|ticking|punch [--sit SECONDS] [--service URL] [--clock-in]\n"
                         "       wx_ui_bench_probe prepare\n");
    return 2;
}
