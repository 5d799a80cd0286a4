#pragma once

#include <QString>
#include <QUrl>

namespace tallyworth {

// The time service's cookies in the shared cookie store: the suite's, and every cookie that
// goes to the service at the address the app reaches it by (a build setting, or one given
// at start), whatever its path.
class ServiceCookies {
public:
    explicit ServiceCookies(QUrl serviceURL);

    // Deletes them from the store, which also deletes them where it keeps them between
    // runs. Returns those of them that a request to url would have carried, as a "Cookie"
    // header value (empty when none).
    QString take(const QUrl& url) const;

private:
    QUrl serviceURL_;
};

} // namespace tallyworth
