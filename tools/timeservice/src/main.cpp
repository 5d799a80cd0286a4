// The stand-in time service.
//
//   timeservice --data-dir DIR [--port N] [--seed FILE|-] [--hash-iterations N] [--test-hooks]
//               [--header-timeout-ms N] [--body-timeout-ms N] [--idle-timeout-ms N]
//
// Listens on 127.0.0.1. Once it accepts connections it prints one line
//   timeservice listening on http://127.0.0.1:<port>/
// on stdout (with --port 0 the port is a free one), then how to sign in. Data lives in
// DIR/timeservice.sqlite and survives restarts.

#include "guardedlistener.h"
#include "httpfront.h"
#include "seed.h"
#include "service.h"
#include "store.h"
#include "terminationsignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace timeservice;

namespace {

// Used unless --hash-iterations gives another count from 1 to 10000000.
constexpr int defaultHashIterations = 100000;

[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "timeservice: %s\n", qPrintable(message));
    // Exit status 2 covers every startup failure: bad options, a bad seed, a missing folder, a
    // failed listen.
    std::exit(2);
}

QByteArray readSeedFile(const QString& name) {
    QFile file;
    // "-" opens stdin; otherwise the comma operator sets the file name before opening it.
    const bool opened = name == u"-" ? file.open(stdin, QIODevice::ReadOnly) : (file.setFileName(name), file.open(QIODevice::ReadOnly));
    if (!opened)
        fail(u"cannot read the seed %1: %2"_s.arg(name, file.errorString()));
    return file.readAll();
}

int positiveNumber(const QCommandLineParser& parser, const QCommandLineOption& option, int low, int high) {
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    // toInt fails on anything that is not a plain integer in int range. The message uses the
    // option's first name, for example "--port must be a number from 0 to 65535".
    if (!ok || value < low || value > high)
        fail(u"--%1 must be a number from %2 to %3"_s.arg(option.names().first()).arg(low).arg(high));
    return value;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    app.setApplicationName(u"timeservice"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Stand-in time service for development and tests."_s);
    parser.addHelpOption();
    const QCommandLineOption dataDir(u"data-dir"_s, u"Folder of the service's SQLite file."_s, u"dir"_s);
    const QCommandLineOption port(u"port"_s, u"Port on 127.0.0.1; 0 picks a free one."_s, u"port"_s, u"0"_s);
    const QCommandLineOption seed(u"seed"_s, u"JSON file of users and projects to add or update; - reads stdin."_s,
                                  u"file"_s);
    const QCommandLineOption iterations(u"hash-iterations"_s, u"PBKDF2 rounds for the passwords it seeds."_s,
                                        u"n"_s, QString::number(defaultHashIterations));
    const QCommandLineOption testHooks(u"test-hooks"_s, u"Serve the test paths (planned faults, request log)."_s);
    const ConnectionTimeouts defaults;
    const QCommandLineOption headerTimeout(u"header-timeout-ms"_s,
                                           u"Closes a connection whose request header is not whole by then."_s,
                                           u"ms"_s, QString::number(defaults.headerMs));
    const QCommandLineOption bodyTimeout(u"body-timeout-ms"_s,
                                         u"Closes a connection whose request body is not whole this long after its header."_s,
                                         u"ms"_s, QString::number(defaults.bodyMs));
    const QCommandLineOption idleTimeout(u"idle-timeout-ms"_s,
                                         u"Closes a connection idle between requests for this long."_s, u"ms"_s,
                                         QString::number(defaults.idleMs));
    parser.addOptions({dataDir, port, seed, iterations, testHooks, headerTimeout, bodyTimeout, idleTimeout});
    parser.process(app);

    // The option has no default, so the service will not start without it.
    if (!parser.isSet(dataDir))
        fail(u"--data-dir is required"_s);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(parser.value(dataDir)))
        fail(u"cannot create %1"_s.arg(parser.value(dataDir)));
    const int listenPort = positiveNumber(parser, port, 0, 65535);

    try {
        // Opening the store inside the try lets its exceptions reach the handlers below.
        Store store(QDir(parser.value(dataDir)).filePath(u"timeservice.sqlite"_s));
        auto hooks = parser.isSet(testHooks) ? std::make_unique<TestHooks>() : nullptr;
        // The raw pointer is taken before the unique_ptr moves into the front; the move does not
        // relocate the hooks object, so the clock keeps reading the same shift.
        const TestHooks* clockHooks = hooks.get();
        TimeService service(store, positiveNumber(parser, iterations, 1, 10000000), [clockHooks] {
            const double shift = clockHooks ? clockHooks->clockShift() : 0;
            // Milliseconds become seconds plus the test shift: 1500 ms with a shift of 60 gives
            // 61.5.
            return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 + shift;
        });
        QList<SeedUser> users;
        if (parser.isSet(seed)) {
            // The seed is applied before listening, so the first request already sees the seeded
            // users; a bad seed throws BadInput into the catch below.
            users = readSeed(readSeedFile(parser.value(seed)));
            service.seed(users);
        }

        HttpFront front(service, std::move(hooks));
        // Designated initializers must follow the struct's member order (header, idle, body);
        // writing them in another order does not compile.
        const ConnectionTimeouts timeouts{.headerMs = positiveNumber(parser, headerTimeout, 1, 3600000),
                                          .idleMs = positiveNumber(parser, idleTimeout, 1, 3600000),
                                          .bodyMs = positiveNumber(parser, bodyTimeout, 1, 3600000)};
        // Parented to the front, so the listener is deleted with it.
        auto* listener = new GuardedListener(timeouts, &front);
        if (!listener->listen(QHostAddress::LocalHost, quint16(listenPort)))
            fail(u"cannot listen on 127.0.0.1:%1"_s.arg(listenPort));
        // The front takes requests off the listener's connections only after listening has
        // succeeded.
        front.bind(listener);
        const quint16 bound = listener->serverPort();
        quitOnTerminationSignals();

        // Printed after listening, so with --port 0 it shows the port actually bound.
        std::printf("timeservice listening on http://127.0.0.1:%u/\n", unsigned(bound));
        for (const SeedUser& user : users)
            std::printf("sign in as %s with the password given for it in the seed\n", qPrintable(user.email));
        // Flushed because stdout may be a pipe that would otherwise hold the line back.
        std::fflush(stdout);
        return app.exec();
    } catch (const BadInput& bad) {
        // Any BadInput during startup is reported as a bad seed.
        fail(u"bad seed: %1"_s.arg(bad.message()));
    } catch (const std::exception& error) {
        fail(QString::fromLocal8Bit(error.what()));
    }
}
