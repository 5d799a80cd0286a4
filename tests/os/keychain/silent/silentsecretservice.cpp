// A Secret Service that takes every call and never answers, as a hung keyring does. It
// owns "org.freedesktop.secrets" on the session bus and appends the member of each call
// it receives to the file named by WX_SILENT_SERVICE_LOG.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>

#include <cstdio>

namespace {

class SilentObject : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        QFile log(qEnvironmentVariable("WX_SILENT_SERVICE_LOG"));
        if (log.open(QIODevice::Append))
            log.write(message.member().toUtf8() + '\n');
        return true; // taken, and never answered
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    SilentObject object;
    if (!bus.registerVirtualObject(QStringLiteral("/"), &object, QDBusConnection::SubPath)
        || !bus.registerService(QStringLiteral("org.freedesktop.secrets"))) {
        std::fprintf(stderr, "silent secret service: cannot serve on the session bus\n");
        return 1;
    }
    return QCoreApplication::exec();
}
