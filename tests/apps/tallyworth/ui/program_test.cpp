// The real program at its edges: no display, options it does not know, and the signals
// that ask it to end.
#include "programrun.h"
#include "wxtest/async.h"
#include "wxtest/isolateddesktop.h"

#include <gtest/gtest.h>

#include <QFile>

#include <csignal>
#include <cstring>
#include <functional>

#include <signal.h>

using namespace Qt::Literals::StringLiterals;
using tallyworth::testing::endOf;
using tallyworth::testing::environmentWithoutDisplay;
using tallyworth::testing::ProgramEnd;
using tallyworth::testing::runProgram;
using tallyworth::testing::startProgram;

TEST(TallyworthProgram, WithoutADisplayItSaysSoInOneLineAndEndsWithExitCode1) {
    struct Case {
        const char* name;
        QString display;
        QString said;
    };
    const QList<Case> cases = {
        {"nothing set", {}, u"DISPLAY is not set; WAYLAND_DISPLAY is not set"_s},
        {"a display nobody serves", u":97"_s, u"DISPLAY is \u201c:97\u201d; WAYLAND_DISPLAY is not set"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment = environmentWithoutDisplay();
        if (!c.display.isEmpty())
            environment.insert(u"DISPLAY"_s, c.display);
        const ProgramEnd ended = runProgram({}, environment);
        EXPECT_EQ(ended.exitCode, 1) << ended.output.toStdString();
        EXPECT_EQ(ended.output, u"tallyworth: no display could be opened (%1).\n"_s.arg(c.said))
            << ended.output.toStdString();
    }
}

// A platform plugin that is not there, asked for by option or by environment: the
// toolkit's own cause, in one line, and no word of a display.
TEST(TallyworthProgram, AStartThatFailsForAnotherCauseSaysTheToolkitsOwnInOneLine) {
    struct Case {
        const char* how;
        QStringList arguments;
        QString platform;
    };
    const Case cases[] = {
        {"option", {u"-platform"_s, u"nosuch"_s}, {}},
        {"environment", {}, u"nosuch"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QProcessEnvironment environment = environmentWithoutDisplay();
        environment.insert(u"DISPLAY"_s, u":97"_s);
        if (!c.platform.isEmpty())
            environment.insert(u"QT_QPA_PLATFORM"_s, c.platform);
        const ProgramEnd ended = runProgram(c.arguments, environment);
        EXPECT_EQ(ended.exitCode, 1) << ended.output.toStdString();
        EXPECT_EQ(ended.output.toStdString(),
                  R"(tallyworth: the app cannot start: Could not find the Qt platform plugin "nosuch" in "")" "\n");
    }
}

TEST(TallyworthProgram, AnOptionItDoesNotKnowIsRefusedBeforeADisplayIsNeeded) {
    struct Case {
        QStringList arguments;
        QString said;
    };
    const QList<Case> cases = {
        {{u"--version"_s}, u"tallyworth: Unknown option 'version'.\n"_s},
        {{u"-x"_s}, u"tallyworth: Unknown option 'x'.\n"_s},
        // The toolkit's own options and their values are left alone.
        {{u"-platform"_s, u"offscreen"_s, u"-reverse"_s, u"--bogus"_s}, u"tallyworth: Unknown option 'bogus'.\n"_s},
        {{u"--service-url"_s}, u"tallyworth: Missing value after '--service-url'.\n"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const ProgramEnd ended = runProgram(c.arguments, environmentWithoutDisplay());
        EXPECT_EQ(ended.exitCode, 2) << ended.output.toStdString();
        EXPECT_EQ(ended.output, c.said);
    }
}

namespace {

// The program started on the offscreen platform with no user signed in (the service is
// never asked), each signal's disposition in the child set as given.
class RunningProgram {
public:
    explicit RunningProgram(std::function<void()> setDispositions) {
        QProcessEnvironment environment = environmentWithoutDisplay();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        // No keyring: the run must not touch the user's.
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent/tallyworth-test-bus"_s);
        program.setChildProcessModifier(std::move(setDispositions));
        startProgram(program, {u"--service-url"_s, u"http://127.0.0.1:9/"_s}, environment);
    }
    ~RunningProgram() {
        if (program.state() != QProcess::NotRunning)
            endOf(program);
    }

    // SQLite keeps a write-ahead log while the database is open and removes it when the
    // last connection closes; a killed process leaves it.
    QString database() const { return desktop.path(u"data/Tallyworth/tallyworth.sqlite"_s); }
    bool databaseOpen() const { return QFile::exists(database() + u"-wal"_s); }
    ::testing::AssertionResult waitUntilDatabaseOpen() {
        if (wxtest::waitUntil([&] { return databaseOpen(); }, std::chrono::seconds(60)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the database never opened: " << program.readAll().toStdString();
    }
    // Only to the program while it runs: a process id of 0 would reach the test's group.
    void send(int signal) {
        if (const pid_t pid = pid_t(program.processId()); pid > 0 && program.state() == QProcess::Running)
            ::kill(pid, signal);
    }

    const wxtest::IsolatedDesktop desktop; // the program's data and runtime folders
    QProcess program;
};

// The quit signals as a login shell leaves them, whatever the test runs under.
void defaultQuitSignals() {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::signal(signal, SIG_DFL);
}

} // namespace

// A logout's SIGTERM, Ctrl+C's SIGINT, a closed terminal's SIGHUP: the app ends as
// File > Quit does. Seen from outside: exit code 0, and the database closed.
TEST(TallyworthProgram, TermIntAndHupEndTheAppAsQuitDoesWithExitCode0) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        RunningProgram run(defaultQuitSignals);
        ASSERT_TRUE(run.waitUntilDatabaseOpen());
        run.send(signal);
        const ProgramEnd ended = endOf(run.program);
        EXPECT_EQ(ended.exitCode, 0) << ended.output.toStdString();
        EXPECT_TRUE(QFile::exists(run.database()));
        EXPECT_FALSE(run.databaseOpen()) << "the database was not closed";
    }
}

// `nohup tallyworth &` ignores SIGHUP, a script's background job SIGINT: the app keeps
// them ignored and outlives the terminal; SIGTERM still ends it as Quit does.
TEST(TallyworthProgram, ASignalIgnoredAtStartStaysIgnored) {
    for (const int ignored : {SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(ignored));
        RunningProgram run([ignored] {
            defaultQuitSignals();
            ::signal(ignored, SIG_IGN);
        });
        ASSERT_TRUE(run.waitUntilDatabaseOpen());
        run.send(ignored);
        EXPECT_FALSE(run.program.waitForFinished(2'000)) << run.program.readAll().toStdString();
        run.send(SIGTERM);
        const ProgramEnd ended = endOf(run.program);
        EXPECT_EQ(ended.exitCode, 0) << ended.output.toStdString();
        EXPECT_FALSE(run.databaseOpen()) << "the database was not closed";
    }
}
