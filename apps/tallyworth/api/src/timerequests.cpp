/*
 * Gives each time-service request its path, and builds the JSON body of the posting ones from the
 * values the constructor stored; every method only reads that state, so one request object can be
 * sent again unchanged.
 */
#include "tallyworth/api/timerequests.h"

#include <QMap>

using namespace Qt::Literals::StringLiterals;

namespace tallyworth {

LoginRequest::LoginRequest(QString email, QString password)
    : email_(std::move(email)), password_(std::move(password)) {}

QString LoginRequest::path() const { return u"api/login"_s; }

std::optional<wx::AnyEncodable> LoginRequest::body() const {
    // A string map encodes as a flat JSON object with exactly these two keys.
    return QMap<QString, QString>{{u"email"_s, email_}, {u"password"_s, password_}};
}

LogoutRequest::LogoutRequest(QString cookies) : cookies_(std::move(cookies)) {}

QString LogoutRequest::path() const { return u"api/logout"_s; }

QMap<QString, QString> LogoutRequest::headers() const {
    // An empty cookie string adds no header, so the request carries no Cookie of its own.
    if (cookies_.isEmpty())
        return {};
    return {{u"Cookie"_s, cookies_}};
}
QString MeRequest::path() const { return u"api/me"_s; }
QString ProjectsRequest::path() const { return u"api/projects"_s; }
QString TodayRequest::path() const { return u"api/attendance/today"_s; }

ClockInRequest::ClockInRequest(std::int64_t projectId, QString task, std::optional<QString> eventId)
    : projectId_(projectId), task_(std::move(task)), eventId_(std::move(eventId)) {}

QString ClockInRequest::path() const { return u"api/attendance/clock-in"_s; }

std::optional<wx::AnyEncodable> ClockInRequest::body() const { return ClockInBody{projectId_, task_, eventId_}; }

ClockOutRequest::ClockOutRequest(std::optional<QString> eventId) : eventId_(std::move(eventId)) {}

QString ClockOutRequest::path() const { return u"api/attendance/clock-out"_s; }

// Always a body, even an empty one: the service reads {} for a clock-out.
std::optional<wx::AnyEncodable> ClockOutRequest::body() const { return ClockOutBody{eventId_}; }

PunchBatchRequest::PunchBatchRequest(QList<PunchEvent> events) : events_(std::move(events)) {}

QString PunchBatchRequest::path() const { return u"api/attendance/punch-batch"_s; }

std::optional<wx::AnyEncodable> PunchBatchRequest::body() const {
    // Wraps the events under one key, giving {"punches": [...]} with each event encoded by its
    // fields.
    return QMap<QString, QList<PunchEvent>>{{u"punches"_s, events_}};
}

std::optional<QString> PunchBatchRequest::idempotencyKey() const {
    // An empty batch has no first event and so goes without a key; events with ids a then b give
    // key a.
    if (events_.isEmpty())
        return std::nullopt;
    return events_.first().eventId;
}

} // namespace tallyworth
