#include "os/pathmonitor/networkmanagermetered.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

using namespace Qt::Literals::StringLiterals;

namespace os {

namespace {

// NetworkManager's NMMetered values.
enum Metered : uint { unknown = 0, yes = 1, no = 2, guessYes = 3, guessNo = 4 };

// A report waits for this answer, so a stuck daemon must not hold it up for long.
constexpr int answerTimeoutMs = 500;

} // namespace

NetworkManagerMetered::NetworkManagerMetered() = default;

NetworkManagerMetered::NetworkManagerMetered(QString connectionName)
    : connectionName_(std::move(connectionName)) {}

bool NetworkManagerMetered::isMetered() const {
    const QDBusConnection bus =
        connectionName_.isEmpty() ? QDBusConnection::systemBus() : QDBusConnection(connectionName_);
    if (!bus.isConnected())
        return false;
    auto request = QDBusMessage::createMethodCall(u"org.freedesktop.NetworkManager"_s,
                                                  u"/org/freedesktop/NetworkManager"_s,
                                                  u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    request << u"org.freedesktop.NetworkManager"_s << u"Metered"_s;
    // Asking must not start NetworkManager when it is not running.
    request.setAutoStartService(false);
    const QDBusMessage answer = bus.call(request, QDBus::Block, answerTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return false;
    const QVariant value = answer.arguments().constFirst().value<QDBusVariant>().variant();
    bool ok = false;
    const uint metered = value.toUInt(&ok);
    return ok && (metered == Metered::yes || metered == Metered::guessYes);
}

} // namespace os
