#pragma once

#include "timeservice/seeduser.h"
#include "timeservice/testing/plainhttp.h"
#include "timeservice/testing/plannedfault.h"

#include <QList>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <optional>

namespace timeservice::testing {

// One request as the service logged it. Sign-in bodies are not logged.
struct LoggedRequest {
    QString method;
    QString path;
    std::optional<QString> idempotencyKey;
    QByteArray body;
};

// A demo user with a fresh random password and three projects: "OPS" Operations,
// "DOC" Documentation (both "active") and Internal (no code, no status).
SeedUser demoUser();

// Bounds of the program's connections; 0 keeps the program's own.
struct ServerLimits {
    int headerTimeoutMs = 0;
    int bodyTimeoutMs = 0;
    int idleTimeoutMs = 0;
    int openFiles = 0; // the program's descriptor limit
};

// The stand-in time service run as a child process on a free loopback port, with its
// own temporary data folder, seeded users and (unless Hooks::off) the test hooks. All calls block and
// throw std::runtime_error when the program does not do what is asked.
//   TestServer server;            // started, seeded with demoUser()
//   client base URL: server.baseURL()
//   server.planFault(PlannedFault::answer(u"api/attendance/today"_s, 503));
//   server.restart();             // same data, same port
class TestServer {
public:
    enum class Hooks { on, off };
    using Limits = ServerLimits;

    explicit TestServer(QList<SeedUser> users = {demoUser()}, Hooks hooks = Hooks::on, Limits limits = {});
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // start() runs the program (the constructor already did); it keeps the port of an
    // earlier run so that clients built with baseURL() reach the restarted service.
    void start();
    // Ends the program with SIGTERM and returns its exit code (0: clean, no sanitizer
    // report).
    int stop();
    void restart();
    bool isRunning() const;

    quint16 port() const { return port_; }
    // The running program's process id, 0 when it does not run.
    qint64 processId() const;
    // "http://127.0.0.1:<port>/"
    QUrl baseURL() const;
    const QList<SeedUser>& users() const { return users_; }
    QString dataDirectory() const { return dataDir_.path(); }
    QString databasePath() const;

    // Runs the service's clock this many seconds ahead (behind when negative) of the
    // machine's, from now on and after every start.
    void shiftClock(double seconds);
    double clockShift() const { return clockShift_; }

    void planFault(const PlannedFault& fault);
    void clearFaults();
    // The requests logged since the last clearRequests(), across stops and starts.
    QList<LoggedRequest> requests() const;
    void clearRequests();

    // A plain exchange with the service; see sendPlain.
    PlainReply send(const QByteArray& method, const QString& path, const QByteArray& body = {},
                    const HeaderList& headers = {}) const;
    // Signs in as a seeded user and returns the cookie to send as the "Cookie" header.
    QByteArray signIn(const SeedUser& user) const;

    // Where the program is: $TIMESERVICE_PROGRAM, else the one built with the harness.
    static QString programPath();

private:
    void sendClockShift() const;

    QList<SeedUser> users_;
    Hooks hooks_;
    Limits limits_;
    QTemporaryDir dataDir_;
    std::unique_ptr<QProcess> process_;
    quint16 port_ = 0;
    double clockShift_ = 0;
    // What earlier runs logged; a stop reads the log first.
    QList<LoggedRequest> earlierRequests_;
};

} // namespace timeservice::testing
