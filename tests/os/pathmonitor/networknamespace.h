#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace Qt::Literals::StringLiterals;

// A network namespace of its own for one test, with two veth pairs whose ends are up:
// wxa (10.77.0.1/24, fd77::1/64) <-> wxb and wxc (10.78.0.1/24) <-> wxd. It has no
// default route. Needs the right to make namespaces (root, or CAP_NET_ADMIN) and `ip`.
class NetworkNamespace {
public:
    // Null, with why in reason, when this machine does not let the test make one.
    static std::unique_ptr<NetworkNamespace> create(QString& reason) {
        static std::atomic_int counter = 0;
        const QString name = u"wxtest-%1-%2"_s.arg(QCoreApplication::applicationPid()).arg(counter++);
        if (!runIp({u"netns"_s, u"add"_s, name})) {
            reason = u"cannot make a network namespace (needs root and iproute2)"_s;
            return nullptr;
        }
        std::unique_ptr<NetworkNamespace> made(new NetworkNamespace(name));
        const QList<QStringList> setup = {
            {u"link"_s, u"set"_s, u"lo"_s, u"up"_s},
            {u"link"_s, u"add"_s, u"wxa"_s, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s, u"wxb"_s},
            {u"link"_s, u"add"_s, u"wxc"_s, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s, u"wxd"_s},
            {u"addr"_s, u"add"_s, u"10.77.0.1/24"_s, u"dev"_s, u"wxa"_s},
            {u"-6"_s, u"addr"_s, u"add"_s, u"fd77::1/64"_s, u"dev"_s, u"wxa"_s, u"nodad"_s},
            {u"addr"_s, u"add"_s, u"10.78.0.1/24"_s, u"dev"_s, u"wxc"_s},
            {u"link"_s, u"set"_s, u"wxa"_s, u"up"_s},
            {u"link"_s, u"set"_s, u"wxb"_s, u"up"_s},
            {u"link"_s, u"set"_s, u"wxc"_s, u"up"_s},
            {u"link"_s, u"set"_s, u"wxd"_s, u"up"_s},
        };
        for (const auto& args : setup)
            if (!made->ip(args)) {
                reason = u"cannot set up veth pairs in a network namespace"_s;
                return nullptr;
            }
        return made;
    }

    ~NetworkNamespace() { runIp({u"netns"_s, u"del"_s, name_}); }
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    // Runs `ip -n <namespace> args...`; true when it succeeded.
    bool ip(const QStringList& args) const { return runIp(QStringList{u"-n"_s, name_} + args); }

    // Whether every link that is up shows its carrier in its operational state. The kernel
    // updates that state (and with it IFF_RUNNING) after a change of carrier, on a work
    // queue of its own, so a reading right after `ip link set` may still see the old one.
    bool linksSettled() const {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(u"ip"_s, {u"-n"_s, name_, u"-o"_s, u"link"_s, u"show"_s});
        if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0)
            return false;
        const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
        return std::all_of(lines.begin(), lines.end(), [](const QByteArray& line) {
            const qsizetype open = line.indexOf('<');
            const qsizetype close = line.indexOf('>', open);
            const qsizetype state = line.indexOf(" state ");
            if (open < 0 || close < 0 || state < 0)
                return line.trimmed().isEmpty();
            const QList<QByteArray> flags = line.mid(open + 1, close - open - 1).split(',');
            if (!flags.contains("UP"))
                return true;
            const QByteArray operational = line.mid(state + 7).split(' ').first();
            const bool running = operational == "UP" || operational == "UNKNOWN";
            return running == flags.contains("LOWER_UP");
        });
    }

    // Runs make on a thread that has joined the namespace, so that sockets it opens
    // belong to the namespace, and returns its result.
    template <class F> auto inside(F make) const -> decltype(make()) {
        std::optional<decltype(make())> result;
        std::thread([&] {
            const int fd = ::open(("/run/netns/" + name_.toStdString()).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0)
                result.emplace(make());
            if (fd >= 0)
                ::close(fd);
        }).join();
        if (!result)
            throw std::runtime_error("cannot join the network namespace");
        return std::move(*result);
    }

private:
    explicit NetworkNamespace(QString name) : name_(std::move(name)) {}

    static bool runIp(const QStringList& args) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(u"ip"_s, args);
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }

    QString name_;
};
