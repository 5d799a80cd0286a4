#pragma once

#include "wxtest/async.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>

#include <optional>
#include <vector>

namespace realtimetest {

// The independent peer of wspeer/wspeer.cjs, run with Node.js: commands go in as JSON
// lines, its reports come back as JSON lines.
class WsPeer {
public:
    // Why the peer cannot run on this machine, or nothing when it can.
    static std::optional<QString> unavailableReason() {
        if (QStringLiteral(WX_TEST_NODE).isEmpty())
            return QStringLiteral("Node.js is not installed");
        if (!QFile::exists(QStringLiteral(WX_TEST_WS_PEER_DIR "/node_modules/ws/package.json")))
            return QStringLiteral("npm could not install the ws package into " WX_TEST_WS_PEER_DIR
                                  " when the build was configured (no network or registry?)");
        return std::nullopt;
    }

    WsPeer() {
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] {
            while (process_.canReadLine())
                reports.push_back(QJsonDocument::fromJson(process_.readLine()).object());
        });
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(WX_TEST_NODE),
                       {QStringLiteral(WX_TEST_WS_PEER_DIR "/wspeer.cjs")});
    }

    ~WsPeer() {
        process_.closeWriteChannel();
        if (!wxtest::waitUntil([&] { return process_.state() == QProcess::NotRunning; })) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // The port the peer listens on, once it reported it.
    bool waitUntilListening() {
        return wxtest::waitUntil([&] { return report(u"listening", 0).has_value(); });
    }

    QUrl url(const QString& path = QStringLiteral("/doc")) {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1%2")
                        .arg(report(u"listening", 0)->value(u"port").toInt())
                        .arg(path));
    }

    // Runs one command and waits until the peer has taken it.
    bool command(QJsonObject command) {
        const auto done = count(u"done");
        process_.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
        return wxtest::waitUntil([&] { return count(u"done") > done; });
    }

    // The index-th report of the given kind, waiting for it to come.
    std::optional<QJsonObject> awaitReport(QStringView kind, std::size_t index) {
        wxtest::waitUntil([&] { return report(kind, index).has_value(); });
        return report(kind, index);
    }

    std::optional<QJsonObject> report(QStringView kind, std::size_t index) const {
        for (const QJsonObject& r : reports)
            if (r.value(u"event").toString() == kind && index-- == 0)
                return r;
        return std::nullopt;
    }

    std::size_t count(QStringView kind) const {
        return std::size_t(std::count_if(reports.begin(), reports.end(), [&](const QJsonObject& r) {
            return r.value(u"event").toString() == kind;
        }));
    }

    std::vector<QJsonObject> reports;

private:
    QProcess process_;
};

} // namespace realtimetest
