#pragma once

#include "wexfield/core/date.h"
#include "wexfield/core/record.h"

#include <QList>
#include <QString>

#include <optional>

namespace wx {

struct UserProfile {
    QString id;
    QString email;
    QString displayName;

    static constexpr auto fields() {
        return std::tuple{field("id", &UserProfile::id), field("email", &UserProfile::email),
                          field("displayName", &UserProfile::displayName)};
    }
    friend bool operator==(const UserProfile& a, const UserProfile& b) { return fieldsEqual(a, b); }
};

struct Organization {
    QString id;
    QString name;
    QString slug;
    QList<QString> roles;

    static constexpr auto fields() {
        return std::tuple{field("id", &Organization::id), field("name", &Organization::name),
                          field("slug", &Organization::slug), field("roles", &Organization::roles)};
    }
    friend bool operator==(const Organization& a, const Organization& b) { return fieldsEqual(a, b); }
};

// The signed-in state of a user of the suite's services. Stored as one JSON object
// through JSONCoding; the refresh token and the expiry are left out when absent.
struct Session {
    UserProfile user;
    QList<Organization> organizations;
    QString activeOrgId;
    QString bearerToken;
    std::optional<QString> refreshToken;
    std::optional<Date> expiresAt;

    // The first organisation whose id is activeOrgId, if any.
    std::optional<Organization> activeOrg() const;

    static constexpr auto fields() {
        return std::tuple{field("user", &Session::user),
                          field("organizations", &Session::organizations),
                          field("activeOrgId", &Session::activeOrgId),
                          field("bearerToken", &Session::bearerToken),
                          field("refreshToken", &Session::refreshToken),
                          field("expiresAt", &Session::expiresAt)};
    }
    friend bool operator==(const Session& a, const Session& b) { return fieldsEqual(a, b); }
};

} // namespace wx
