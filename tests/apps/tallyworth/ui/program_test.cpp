// The real program at its edges: no display, options it does not know, and the signals
// that ask it to end.
#include "programrun.h"
#include "wxtest/async.h"
#include "wxtest/isolateddesktop.h"

#include <gtest/gtest.h>

#include <QFile>

#include <csignal>
#include <cstring>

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

// A logout's SIGTERM, Ctrl+C's SIGINT, a closed terminal's SIGHUP: the app ends as
// File > Quit does. Seen from outside: exit code 0, and the database closed (SQLite
// removes its write-ahead log when the last connection closes; a killed process leaves it).
TEST(TallyworthProgram, TermIntAndHupEndTheAppAsQuitDoesWithExitCode0) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const wxtest::IsolatedDesktop desktop; // the program's data and runtime folders
        QProcessEnvironment environment = environmentWithoutDisplay();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        // No keyring: the run must not touch the user's.
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent/tallyworth-test-bus"_s);
        const QString database = desktop.path(u"data/Tallyworth/tallyworth.sqlite"_s);

        QProcess program;
        // No user is signed in: the service is never asked.
        startProgram(program, {u"--service-url"_s, u"http://127.0.0.1:9/"_s}, environment);
        ASSERT_TRUE(wxtest::waitUntil([&] { return QFile::exists(database + u"-wal"_s); },
                                      std::chrono::seconds(60)))
            << "the database never opened: " << program.readAll().toStdString();
        ::kill(pid_t(program.processId()), signal);
        const ProgramEnd ended = endOf(program);
        EXPECT_EQ(ended.exitCode, 0) << ended.output.toStdString();
        EXPECT_TRUE(QFile::exists(database));
        EXPECT_FALSE(QFile::exists(database + u"-wal"_s)) << "the database was not closed";
    }
}
