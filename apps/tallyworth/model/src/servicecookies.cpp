#include "tallyworth/model/servicecookies.h"

#include "os/urlloading/httpcookiestorage.h"
#include "wexfield/core/buildsettings.h"

namespace tallyworth {

namespace {

// The domain rule of cookies: a host-only cookie goes to its own host, a domain cookie
// (leading dot) to that domain and the hosts under it.
bool sentToHost(const os::HTTPCookie& cookie, const QString& host) {
    QString domain = cookie.domain();
    if (domain.startsWith(u'.'))
        domain.remove(0, 1);
    if (domain.isEmpty() || host.isEmpty())
        return false;
    return host.compare(domain, Qt::CaseInsensitive) == 0 ||
           host.endsWith(u'.' + domain, Qt::CaseInsensitive);
}

} // namespace

ServiceCookies::ServiceCookies(QUrl serviceURL)
    : serviceURL_(std::move(serviceURL)) {}

QString ServiceCookies::take(const QUrl& url) const {
    os::HTTPCookieStorage& storage = os::HTTPCookieStorage::shared();
    QByteArray header;
    for (const os::HTTPCookie& cookie : storage.cookiesForUrl(url))
        header += (header.isEmpty() ? "" : "; ") + cookie.toRawForm(os::HTTPCookie::NameAndValueOnly);
    const QString webDomain = QString::fromUtf8(wx::buildsettings::webDomain);
    const QString serviceHost = serviceURL_.host();
    for (const os::HTTPCookie& cookie : storage.cookies()) {
        if (cookie.domain().contains(webDomain, Qt::CaseSensitive) || sentToHost(cookie, serviceHost))
            storage.deleteCookie(cookie);
    }
    return QString::fromUtf8(header);
}

} // namespace tallyworth
