#pragma once

#include "credentials.h"
#include "records.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace timeservice {

// The answer first given for an idempotency key, with a digest of the request it
// answered so that a key reused for another request can be told apart.
struct StoredAnswer {
    QByteArray requestDigest;
    int status = 0;
    QByteArray body;
};

struct UserCredentials {
    User user;
    PasswordHash password;
};

// The service's SQLite file. Every value reaches SQL as a bound parameter.
class Store {
public:
    explicit Store(const QString& path);

    SQLite::Transaction transaction() { return SQLite::Transaction(db_); }

    std::int64_t saveUser(const SeedUser& user, const PasswordHash& password);
    std::int64_t saveProject(const SeedProject& project);
    void assignProject(std::int64_t userId, std::int64_t projectId, int position);
    std::optional<UserCredentials> credentials(const QString& email);

    void addSession(const QByteArray& tokenDigest, std::int64_t userId, double expiresAt);
    // The user of a session that has not expired at now.
    std::optional<User> sessionUser(const QByteArray& tokenDigest, double now);
    void removeSession(const QByteArray& tokenDigest);

    QList<Project> projects(std::int64_t userId);
    bool hasProject(std::int64_t userId, std::int64_t projectId);

    std::optional<Punch> openPunch(std::int64_t userId);
    std::optional<Punch> latestPunch(std::int64_t userId, const QString& workDate);
    std::int64_t closedMinutes(std::int64_t userId, const QString& workDate);
    std::int64_t sessionCount(std::int64_t userId, const QString& workDate);
    Punch openNewPunch(std::int64_t userId, const QString& workDate, double clockIn, std::int64_t projectId,
                       const QString& task);
    Punch closePunch(const Punch& open, double clockOut);
    // The latest instant any of the user's sessions reaches (its clock-out, or the clock-in
    // of an open one); none without sessions.
    std::optional<double> latestSessionEnd(std::int64_t userId);

    Punch punch(std::int64_t id);
    std::optional<std::int64_t> appliedEventPunch(std::int64_t userId, const QString& eventId);
    void recordAppliedEvent(std::int64_t userId, const QString& eventId, std::int64_t punchId);

    std::optional<StoredAnswer> storedAnswer(std::int64_t userId, const QString& key);
    void storeAnswer(std::int64_t userId, const QString& key, const StoredAnswer& answer);

private:

    SQLite::Database db_;
};

} // namespace timeservice
