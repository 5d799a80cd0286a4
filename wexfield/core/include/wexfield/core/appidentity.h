#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace wx {

// Describes the running app to the kit. Inside the kit only the HTTP client reads it.
struct AppIdentity {
    QString product;
    QString bundleID;
    QString displayName;
    QUrl baseURL;
    QString appGroupID;
    std::optional<QString> keychainAccessGroup;

    friend bool operator==(const AppIdentity& a, const AppIdentity& b);
};

} // namespace wx
