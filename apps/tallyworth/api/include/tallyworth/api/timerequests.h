#pragma once

#include "tallyworth/api/punchevent.h"
#include "tallyworth/api/timeresponses.h"

#include "wexfield/net/emptyresponse.h"
#include "wexfield/net/wxrequest.h"

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

namespace tallyworth {

// The time service keeps its session in cookies: none of its requests asks the client
// for credentials.
struct TimeRequestDefaults : wx::WXRequestDefaults {
    bool requiresAuth() const { return false; }
};

// POST "api/login" with {"email", "password"}, both sent exactly as given.
class LoginRequest : public TimeRequestDefaults {
public:
    using Response = LoginResponse;
    LoginRequest(QString email, QString password);

    const QString& email() const { return email_; }
    const QString& password() const { return password_; }
    QString path() const;
    wx::HTTPMethod method() const { return wx::HTTPMethod::post; }
    std::optional<wx::AnyEncodable> body() const;

private:
    QString email_;
    QString password_;
};

// POST "api/logout" without a body; the answer is not read. Given cookies (a "Cookie"
// header value), it carries those instead of what the cookie store holds: a sign-out takes
// the session's cookies out of the store before it tells the service.
class LogoutRequest : public TimeRequestDefaults {
public:
    using Response = wx::EmptyResponse;
    LogoutRequest() = default;
    explicit LogoutRequest(QString cookies);

    QString path() const;
    wx::HTTPMethod method() const { return wx::HTTPMethod::post; }
    QMap<QString, QString> headers() const;

private:
    QString cookies_;
};

struct MeRequest : TimeRequestDefaults {
    using Response = MeResponse;
    QString path() const;
    wx::HTTPMethod method() const { return wx::HTTPMethod::get; }
};

struct ProjectsRequest : TimeRequestDefaults {
    using Response = ProjectsResponse;
    QString path() const;
    wx::HTTPMethod method() const { return wx::HTTPMethod::get; }
};

struct TodayRequest : TimeRequestDefaults {
    using Response = TodayResponse;
    QString path() const;
    wx::HTTPMethod method() const { return wx::HTTPMethod::get; }
};

// POST "api/attendance/clock-in" with a ClockInBody.
class ClockInRequest : public TimeRequestDefaults {
public:
    using Response = PunchResponse;
    ClockInRequest(std::int64_t projectId, QString task, std::optional<QString> eventId = std::nullopt);

    std::int64_t projectId() const { return projectId_; }
    const QString& task() const { return task_; }
    const std::optional<QString>& eventId() const { return eventId_; }
    QString path() const;
    wx::HTTPMethod method() const { return wx::HTTPMethod::post; }
    std::optional<wx::AnyEncodable> body() const;

private:
    std::int64_t projectId_;
    QString task_;
    std::optional<QString> eventId_;
};

// POST "api/attendance/clock-out" with a ClockOutBody ({} without an event id).
class ClockOutRequest : public TimeRequestDefaults {
public:
    using Response = PunchResponse;
    explicit ClockOutRequest(std::optional<QString> eventId = std::nullopt);

    const std::optional<QString>& eventId() const { return eventId_; }
    QString path() const;
    wx::HTTPMethod method() const { return wx::HTTPMethod::post; }
    std::optional<wx::AnyEncodable> body() const;

private:
    std::optional<QString> eventId_;
};

// POST "api/attendance/punch-batch" with {"punches": [...]}. The first event's id is
// the idempotency key, so a batch sent again after an interruption carries the same key.
class PunchBatchRequest : public TimeRequestDefaults {
public:
    using Response = BatchResponse;
    explicit PunchBatchRequest(QList<PunchEvent> events);

    const QList<PunchEvent>& events() const { return events_; }
    QString path() const;
    wx::HTTPMethod method() const { return wx::HTTPMethod::post; }
    std::optional<wx::AnyEncodable> body() const;
    std::optional<QString> idempotencyKey() const;

private:
    QList<PunchEvent> events_;
};

} // namespace tallyworth
