/*
 * Points the five XDG variables at folders in one temporary directory for the object's lifetime
 * and restores them on destruction. It also runs xdg-mime and xdg-open in an environment stripped
 * of any desktop session.
 */
#include "wxtest/isolateddesktop.h"

#include <QDir>
#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace wxtest {
namespace {

// Paired by index with folders below; both arrays must keep the same length and order.
const char* const variables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_DATA_DIRS",
                                 "XDG_CONFIG_DIRS"};
const char* const folders[] = {"data", "config", "run", "system-data", "system-config"};

} // namespace

IsolatedDesktop::IsolatedDesktop() {
    for (std::size_t i = 0; i < std::size(variables); ++i) {
        const QByteArray name(variables[i]);
        // nullopt records an unset variable, so the destructor unsets it rather than setting it
        // empty.
        saved_[name] = qEnvironmentVariableIsSet(variables[i]) ? std::optional(qgetenv(variables[i])) : std::nullopt;
        const QString folder = path(QString::fromLatin1(folders[i]));
        QDir().mkpath(folder);
        qputenv(variables[i], QFile::encodeName(folder));
    }
    // The runtime folder is limited to its owner, as the XDG base directory rules require for
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(path(u"run"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

IsolatedDesktop::~IsolatedDesktop() {
    for (const auto& [name, value] : saved_) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

os::URLSchemeHandler IsolatedDesktop::forwarder(const QString& serverName) {
    // The server name becomes the forwarder's first argument, which it strips before scanning the
    // rest for URLs.
    return {u"dev.wexfield.tests.forwarder"_s, u"Wexfield test forwarder"_s, QStringLiteral(WX_URL_FORWARDER),
            {serverName}};
}

QProcessEnvironment IsolatedDesktop::desktopEnvironment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No desktop environment is detected: the generic path reads mimeapps.list. It only
    // hands URLs to scheme handlers when it believes a display exists; nothing connects.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                             "MATE_DESKTOP_SESSION_ID", "DBUS_SESSION_BUS_ADDRESS", "BROWSER", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    // A dummy DISPLAY makes xdg-open believe a display exists, so it hands URLs to scheme
    // handlers; no display server answers to it.
    environment.insert(u"DISPLAY"_s, u":wexfield-test"_s);
    return environment;
}

QString IsolatedDesktop::defaultHandler(const QString& mimeType) const {
    QProcess query;
    query.setProcessEnvironment(desktopEnvironment());
    query.start(u"xdg-mime"_s, {u"query"_s, u"default"_s, mimeType});
    // Waits up to 20 seconds; an xdg-mime that hangs or cannot start yields an empty answer.
    if (!query.waitForFinished(20000))
        return {};
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

std::unique_ptr<QProcess> IsolatedDesktop::openWithDesktop(const QUrl& url) const {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(desktopEnvironment());
    // xdg-open's output goes to the test's own. The process is returned still running, for the
    // caller to wait on.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(u"xdg-open"_s, {url.toString(QUrl::FullyEncoded)});
    return process;
}

} // namespace wxtest
