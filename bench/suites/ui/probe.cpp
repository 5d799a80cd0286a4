// Shows one window and reports on stdout, one "name value" line each:
//   first-frame     after the window's first frame ("minimal" or "punch")
//   rss-kb          resident memory shortly after that frame
//   cpu-ms          CPU time used while sitting --sit seconds afterwards (when given)
//
//   wx_ui_bench_probe minimal|punch [--sit SECONDS]
//
// "punch" starts the app with a cached profile, so its window opens on the punch screen
// with the clock ticking. Run it with XDG_CONFIG_HOME and XDG_DATA_HOME set to a scratch
// folder: it writes the profile there.
#include "tallyworth/app/tallyworthapp.h"

#include "os/userdefaults/userdefaults.h"
#include "wexfield/ui/desktopstyle.h"

#include <QFile>
#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(Wexfield_UIPlugin)
Q_IMPORT_QML_PLUGIN(Tallyworth_UIPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

long residentKilobytes() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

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

// After the first frame: memory, then the CPU of the sitting period, then quit.
void measureAfterFirstFrame(QQuickWindow* window, int sitSeconds) {
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [=] {
        QObject::disconnect(*connection);
        report("first-frame", 1);
        QTimer::singleShot(300, window, [=] {
            report("rss-kb", double(residentKilobytes()));
            const double cpuBefore = cpuMilliseconds();
            QTimer::singleShot(sitSeconds * 1000, window, [=] {
                if (sitSeconds > 0)
                    report("cpu-ms", cpuMilliseconds() - cpuBefore);
                QCoreApplication::exit(0);
            });
        });
    });
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const QStringList args = application.arguments();
    const int sitAt = int(args.indexOf(u"--sit"_s));
    const int sitSeconds = sitAt > 0 && sitAt + 1 < args.size() ? args[sitAt + 1].toInt() : 0;

    if (args.value(1) == u"minimal") {
        QQmlApplicationEngine engine;
        engine.loadData(R"(
import QtQuick
Window { visible: true; width: 440; height: 640; Rectangle { anchors.fill: parent; color: "white" } }
)");
        measureAfterFirstFrame(qobject_cast<QQuickWindow*>(engine.rootObjects().front()), sitSeconds);
        return QGuiApplication::exec();
    }
    if (args.value(1) == u"punch") {
        QGuiApplication::setOrganizationName(u"Tallyworth"_s);
        QGuiApplication::setApplicationName(u"Tallyworth"_s);
        wx::ui::useDesktopStyle();
        os::UserDefaults::standard().set(R"({"email":"bench@example.test","name":"Bench","org":"Bench Org","role":"member"})",
                                         u"tallyworth.profile"_s);
        tallyworth::TallyworthApp app(tallyworth::TimeStore::live());
        measureAfterFirstFrame(app.openWindow(), sitSeconds);
        return QGuiApplication::exec();
    }
    std::fprintf(stderr, "usage: wx_ui_bench_probe minimal|punch [--sit SECONDS]\n");
    return 2;
}
