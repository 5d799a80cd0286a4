// scripts/run started while an earlier one runs: the real script, with the real program
// and stand-in service of this build, in a copy of the tree whose set-up and build steps
// do nothing and whose service port is a free one.
#include "programrun.h"
#include "wxtest/async.h"
#include "wxtest/isolateddesktop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>

#include <signal.h>

using namespace Qt::Literals::StringLiterals;
using tallyworth::testing::endOf;
using tallyworth::testing::ProgramEnd;

namespace {

bool write(const QString& path, const QByteArray& text, bool executable = false) {
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    return !executable || file.setPermissions(file.permissions() | QFile::ExeOwner);
}

// A tree where scripts/run finds this build's program and service on port, and where
// the package set-up and cmake do nothing.
class RunTree {
public:
    explicit RunTree(quint16 port) {
        const QString release = dir_.filePath(u"build/release/"_s);
        QFile script(QStringLiteral(RUN_SCRIPT));
        ok_ = script.open(QIODevice::ReadOnly) && write(dir_.filePath(u"scripts/run"_s), script.readAll(), true)
              && write(dir_.filePath(u"scripts/setup"_s), "#!/bin/sh\n", true)
              && write(dir_.filePath(u"bin/cmake"_s), "#!/bin/sh\n", true)
              && write(release + u"CMakeCache.txt"_s, "WX_SERVICE_PORT:STRING=" + QByteArray::number(port) + '\n')
              && QDir().mkpath(release + u"apps/tallyworth/app"_s) && QDir().mkpath(release + u"tools/timeservice"_s)
              && QFile::link(QStringLiteral(TALLYWORTH_PROGRAM), release + u"apps/tallyworth/app/tallyworth"_s)
              && QFile::link(QStringLiteral(TIMESERVICE_PROGRAM), release + u"tools/timeservice/timeservice"_s);
    }
    bool ok() const { return ok_; }

    void start(QProcess& run) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent/tallyworth-test-bus"_s);
        environment.insert(u"PATH"_s, dir_.filePath(u"bin"_s) + u':' + environment.value(u"PATH"_s));
        environment.remove(u"TALLYWORTH_SERVICE_URL"_s);
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(dir_.filePath(u"scripts/run"_s), {});
    }

private:
    QTemporaryDir dir_;
    bool ok_ = false;
};

// The child of a run with the given program name (the app, the stand-in service), or 0.
pid_t childOf(const QProcess& run, const QByteArray& name) {
    const qint64 id = run.processId();
    QFile children(u"/proc/%1/task/%1/children"_s.arg(id));
    if (!children.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& child : children.readAll().split(' ')) {
        QFile comm(u"/proc/%1/comm"_s.arg(QString::fromLatin1(child)));
        if (!child.isEmpty() && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return pid_t(child.toLongLong());
    }
    return 0;
}

// Whether a process still runs (a zombie does not).
bool runs(pid_t process) {
    QFile status(u"/proc/%1/stat"_s.arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = status.readAll();
    const qsizetype end = stat.lastIndexOf(')');
    return end >= 0 && stat.mid(end + 2, 1) != "Z";
}

// A port nobody listens on now.
quint16 freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

} // namespace

TEST(ScriptsRun, ASecondRunUsesTheStandInOfTheFirstAndTheAppComesForward) {
    const wxtest::IsolatedDesktop desktop; // the service's data, the app's socket
    const quint16 port = freePort();
    const RunTree tree(port);
    ASSERT_TRUE(tree.ok());

    QProcess first;
    tree.start(first);
    const QString handoff = desktop.path(u"run/Tallyworth.urlhandoff"_s);
    ASSERT_TRUE(wxtest::waitUntil([&] { return QFile::exists(handoff) || first.state() == QProcess::NotRunning; },
                                  std::chrono::seconds(60)));
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAll().toStdString();

    QProcess second;
    tree.start(second);
    const ProgramEnd secondEnd = endOf(second);
    EXPECT_EQ(secondEnd.exitCode, 0) << secondEnd.output.toStdString();
    EXPECT_TRUE(secondEnd.output.contains(u"Time service already running"_s)) << secondEnd.output.toStdString();
    EXPECT_TRUE(secondEnd.output.contains(u"tallyworth: Tallyworth is already running"_s));

    // The first app ends; its run stops the service it started.
    const pid_t app = childOf(first, "tallyworth");
    const pid_t service = childOf(first, "timeservice");
    ASSERT_NE(app, 0);
    ASSERT_NE(service, 0);
    const auto stopLeftover = qScopeGuard([service] {
        if (runs(service))
            ::kill(service, SIGTERM);
    });
    ::kill(app, SIGTERM);
    const ProgramEnd firstEnd = endOf(first);
    EXPECT_EQ(firstEnd.exitCode, 0) << firstEnd.output.toStdString();
    EXPECT_FALSE(runs(service)) << "the stand-in the first run started";
    QTcpServer onThePort;
    EXPECT_TRUE(onThePort.listen(QHostAddress::LocalHost, port)) << "the port is free again";
}

TEST(ScriptsRun, AnotherProgramOnThePortIsNotTakenForTheStandIn) {
    const wxtest::IsolatedDesktop desktop;
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost));
    const RunTree tree(other.serverPort());
    ASSERT_TRUE(tree.ok());

    QProcess run;
    tree.start(run);
    const ProgramEnd ended = endOf(run);
    EXPECT_EQ(ended.exitCode, 1) << ended.output.toStdString();
    EXPECT_TRUE(ended.output.contains(u"run: the time service did not start"_s)) << ended.output.toStdString();
    EXPECT_FALSE(ended.output.contains(u"already running"_s));
}
