/*
 * Runs the time service as a child process for tests and drives it over plain HTTP. start launches
 * the program with the users' seed on standard input, waits for its "listening" line to learn the
 * port, then replays any clock shift. stop reads the request log before SIGTERM, because the log
 * exists only inside the running process. Faults, the clock and the log are all set through the
 * service's "test/" calls, so they work only with Hooks::on and a running process. The port, the
 * data folder and the clock shift outlive restarts.
 */
#include "timeservice/testing/testserver.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <csignal>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::ordered_json;

namespace timeservice::testing {

namespace {

// Also how long start waits for each line of the program's output.
constexpr int startTimeoutMs = 60000;
constexpr int stopTimeoutMs = 20000;
// Fast password hashing: the passwords are throw-away.
constexpr const char* testHashIterations = "1000";

// Every failure is thrown as std::runtime_error, prefixed so its source shows in test output.
[[noreturn]] void fail(const QString& message) { throw std::runtime_error("TestServer: " + message.toStdString()); }

std::string text(const QString& value) { return value.toStdString(); }

// An absent value is sent as JSON null rather than left out.
Json optionalText(const std::optional<QString>& value) { return value ? Json(text(*value)) : Json(nullptr); }

QByteArray seedJson(const QList<SeedUser>& users) {
    Json list = Json::array();
    for (const SeedUser& user : users) {
        Json projects = Json::array();
        for (const SeedProject& project : user.projects)
            projects.push_back({{"project_code", optionalText(project.projectCode)},
                                {"name", text(project.name)},
                                {"status", optionalText(project.status)}});
        list.push_back({{"email", text(user.email)},
                        {"password", text(user.password)},
                        {"name", text(user.name)},
                        {"org", text(user.org)},
                        {"role", text(user.role)},
                        {"is_manager", user.isManager},
                        {"projects", projects}});
    }
    return QByteArray::fromStdString(Json{{"users", list}}.dump());
}

const char* actionName(PlannedFault::Action action) {
    switch (action) {
    case PlannedFault::Action::answer: return "answer";
    case PlannedFault::Action::drop: return "drop";
    case PlannedFault::Action::garbage: return "garbage";
    case PlannedFault::Action::pass: return "pass";
    }
    // Reached only for a value outside the enum's four members.
    return "answer";
}

Json faultJson(const PlannedFault& fault) {
    Json json{{"times", fault.times},   {"delay_ms", fault.delayMs}, {"action", actionName(fault.action)},
              {"apply_first", fault.applyFirst}, {"status", fault.status}, {"body", fault.body.toStdString()}};
    // An empty path or method is left out, which the service's matching reads as any request.
    if (!fault.path.isEmpty())
        json["path"] = text(fault.path);
    if (!fault.method.isEmpty())
        json["method"] = text(fault.method);
    // Headers are always sent as an object, empty when none are planned.
    Json headers = Json::object();
    for (const auto& [name, value] : fault.headers)
        headers[name.toStdString()] = value.toStdString();
    json["headers"] = headers;
    return json;
}

QString randomPassword() {
    // 18 random bytes give 24 base64url characters with no padding, since 18 is a multiple of 3.
    QByteArray bytes(18, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

} // namespace

SeedUser demoUser() {
    return {u"demo@tallyworth.test"_s,
            randomPassword(),
            u"Dana Demo"_s,
            u"Tallyworth Demo"_s,
            u"Engineer"_s,
            false,
            {{u"OPS"_s, u"Operations"_s, u"active"_s},
             {u"DOC"_s, u"Documentation"_s, u"active"_s},
             {std::nullopt, u"Internal"_s, std::nullopt}}};
}

TestServer::TestServer(QList<SeedUser> users, Hooks hooks, Limits limits)
    : users_(std::move(users)), hooks_(hooks), limits_(limits) {
    // Without a temporary folder the program would have no data directory, so construction stops
    // here.
    if (!dataDir_.isValid())
        fail(u"cannot make a temporary folder"_s);
    start();
}

TestServer::~TestServer() {
    if (isRunning())
        stop();
}

QString TestServer::programPath() {
    const QString fromEnvironment = qEnvironmentVariable("TIMESERVICE_PROGRAM");
    // TIMESERVICE_PROGRAM is also a build-time macro holding the built program's path. That path
    // is used when the environment variable is unset or empty.
    return fromEnvironment.isEmpty() ? QStringLiteral(TIMESERVICE_PROGRAM) : fromEnvironment;
}

void TestServer::start() {
    if (isRunning())
        fail(u"already running"_s);
    // Each run gets a fresh QProcess; stop drops it so that isRunning turns false.
    process_ = std::make_unique<QProcess>();
    // The program's own reports (and any sanitizer's) show up in the test's output.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that dies takes its service with it.
    process_->setChildProcessModifier([openFiles = limits_.openFiles] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // This runs in the child before the program starts. A zero openFiles keeps the inherited
        // limit; otherwise both the soft and the hard limit are set, so the program cannot raise
        // it back.
        if (openFiles > 0) {
            const rlimit limit{rlim_t(openFiles), rlim_t(openFiles)};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    });
    // On the first run port_ is 0; later runs pass the port read back from the earlier run, so
    // restart keeps baseURL valid.
    QStringList arguments{u"--data-dir"_s, dataDir_.path(), u"--port"_s, QString::number(port_), u"--seed"_s, u"-"_s,
                          u"--hash-iterations"_s, QString::fromLatin1(testHashIterations)};
    if (hooks_ == Hooks::on)
        arguments.append(u"--test-hooks"_s);
    if (limits_.headerTimeoutMs > 0)
        arguments += {u"--header-timeout-ms"_s, QString::number(limits_.headerTimeoutMs)};
    if (limits_.idleTimeoutMs > 0)
        arguments += {u"--idle-timeout-ms"_s, QString::number(limits_.idleTimeoutMs)};
    if (limits_.bodyTimeoutMs > 0)
        arguments += {u"--body-timeout-ms"_s, QString::number(limits_.bodyTimeoutMs)};
    process_->start(programPath(), arguments);
    if (!process_->waitForStarted(startTimeoutMs))
        fail(u"cannot run %1: %2"_s.arg(programPath(), process_->errorString()));
    // The seed goes through a pipe, so no password is written to disk.
    process_->write(seedJson(users_));
    // Closing the channel ends the program's input right after the seed.
    process_->closeWriteChannel();

    static const QRegularExpression listening(u"^timeservice listening on http://127\\.0\\.0\\.1:(\\d+)/$"_s);
    QByteArray line;
    while (true) {
        // When no complete line is buffered and none arrives within the start timeout, the program
        // gets stopTimeoutMs more to end so that its exit code can be reported.
        if (!process_->canReadLine() && !process_->waitForReadyRead(startTimeoutMs)) {
            process_->waitForFinished(stopTimeoutMs);
            fail(u"the program ended or hung before listening (exit code %1)"_s.arg(process_->exitCode()));
        }
        while (process_->canReadLine()) {
            line = process_->readLine().trimmed();
            const auto match = listening.match(QString::fromUtf8(line));
            if (match.hasMatch()) {
                port_ = quint16(match.captured(1).toUInt());
                // A fresh process starts with no shift, so a shift set earlier is sent again
                // before start returns.
                if (clockShift_ != 0)
                    sendClockShift();
                return;
            }
        }
    }
}

int TestServer::stop() {
    if (!isRunning())
        fail(u"not running"_s);
    // The log lives in the process and is lost on exit, so it is saved first; without hooks there
    // is no log to read.
    if (hooks_ == Hooks::on)
        earlierRequests_ = requests();
    process_->terminate();
    // A program that ignores SIGTERM is killed and its process object dropped before failing, so
    // the server then counts as stopped.
    if (!process_->waitForFinished(stopTimeoutMs)) {
        process_->kill();
        process_->waitForFinished(stopTimeoutMs);
        process_.reset();
        fail(u"the program did not end on SIGTERM"_s);
    }
    // A crash or kill gives -1, so a death by signal is never taken for a clean exit code 0.
    const int code = process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
    process_.reset();
    return code;
}

void TestServer::restart() {
    // On a stopped server, restart simply starts it.
    if (isRunning())
        stop();
    start();
}

bool TestServer::isRunning() const { return process_ && process_->state() != QProcess::NotRunning; }

qint64 TestServer::processId() const {
    return isRunning() ? process_->processId() : 0;
}

QUrl TestServer::baseURL() const { return QUrl(u"http://127.0.0.1:%1/"_s.arg(port_)); }

QString TestServer::databasePath() const { return dataDir_.filePath(u"timeservice.sqlite"_s); }

PlainReply TestServer::send(const QByteArray& method, const QString& path, const QByteArray& body,
                            const HeaderList& headers) const {
    return sendPlain(port_, method, path, body, headers);
}

void TestServer::planFault(const PlannedFault& fault) {
    const PlainReply reply = send("POST", u"test/faults"_s, QByteArray::fromStdString(faultJson(fault).dump()));
    if (reply.status != 200)
        fail(u"the fault was refused: %1"_s.arg(QString::fromUtf8(reply.body)));
}

void TestServer::shiftClock(double seconds) {
    clockShift_ = seconds;
    // While stopped, the shift is only kept; start sends it once the program listens.
    if (isRunning())
        sendClockShift();
}

void TestServer::sendClockShift() const {
    const Json shift{{"shift_seconds", clockShift_}};
    const PlainReply reply = send("PUT", u"test/clock"_s, QByteArray::fromStdString(shift.dump()));
    if (reply.status != 200)
        fail(u"the clock shift was refused: %1"_s.arg(QString::fromUtf8(reply.body)));
}

void TestServer::clearFaults() {
    if (send("DELETE", u"test/faults"_s).status != 200)
        fail(u"cannot clear the faults"_s);
}

// While stopped, only the saved log is returned; while running, the saved entries come first, then
// those of the current run.
QList<LoggedRequest> TestServer::requests() const {
    if (!isRunning())
        return earlierRequests_;
    const PlainReply reply = send("GET", u"test/requests"_s);
    if (reply.status != 200)
        fail(u"cannot read the request log"_s);
    const Json parsed = Json::parse(reply.body.toStdString());
    QList<LoggedRequest> logged = earlierRequests_;
    for (const Json& entry : parsed.at("requests")) {
        LoggedRequest request{QString::fromStdString(entry.at("method").get<std::string>()),
                              QString::fromStdString(entry.at("path").get<std::string>()), std::nullopt, {}};
        // The key and the body appear only when the request had them; sign-in bodies never do.
        if (entry.contains("idempotency_key"))
            request.idempotencyKey = QString::fromStdString(entry.at("idempotency_key").get<std::string>());
        if (entry.contains("body"))
            request.body = QByteArray::fromStdString(entry.at("body").get<std::string>());
        logged.append(request);
    }
    return logged;
}

void TestServer::clearRequests() {
    // The saved entries are cleared even while stopped, so a later requests() does not return
    // them.
    earlierRequests_.clear();
    if (isRunning() && send("DELETE", u"test/requests"_s).status != 200)
        fail(u"cannot clear the request log"_s);
}

QByteArray TestServer::signIn(const SeedUser& user) const {
    const Json credentials{{"email", text(user.email)}, {"password", text(user.password)}};
    const PlainReply reply = send("POST", u"api/login"_s, QByteArray::fromStdString(credentials.dump()));
    const QByteArray cookie = reply.header("Set-Cookie");
    if (reply.status != 200 || cookie.isEmpty())
        fail(u"cannot sign in as %1 (status %2)"_s.arg(user.email).arg(reply.status));
    // Only the name=value part before the first ';' is kept, e.g. "sid=abc; Path=/; HttpOnly"
    // gives "sid=abc".
    return cookie.first(cookie.indexOf(';') < 0 ? cookie.size() : cookie.indexOf(';'));
}

} // namespace timeservice::testing
