/*
 * Turns cached records into bytes and back for storage in user defaults. The profile and the
 * project list are written as flat objects whose values are all text, so decoding checks each
 * field itself: a profile needs an email, and a project needs a name and a decimal id. Projects
 * that fail those checks are dropped one by one, so the rest of the list still loads. The other
 * records go whole through the library's JSON coder. Apart from the profile encoder, a coding
 * failure comes back as an empty optional rather than an exception.
 */
#include "tallyworth/model/caches.h"

#include "wexfield/core/jsoncoding.h"

#include <QMap>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace tallyworth::caches {

namespace {

using TextObject = QMap<QString, QString>;

// An optional sign and ASCII digits, nothing else (no blanks, no fraction), in range.
std::optional<qint64> parseDecimal(const QString& text) {
    // \A and \z anchor the whole text, so "12 ", "1.5" or "" fail here, while "+7" and "-7" pass.
    static const QRegularExpression decimal(u"\\A[+-]?[0-9]+\\z"_s);
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    // A digit run too long for qint64, such as "9223372036854775808", passes the pattern;
    // toLongLong then clears ok and the result is empty.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

// A record in the form it has on the wire.
template <class T> std::optional<QByteArray> encodeWire(const T& value) {
    // Only encoding errors are caught here, and only decoding errors below; any other exception
    // still propagates to the caller.
    try {
        return wx::JSONCoding::encoder().encode(value);
    } catch (const wx::json::EncodingError&) {
        return std::nullopt;
    }
}

template <class T> std::optional<T> decodeWire(const QByteArray& data) {
    try {
        return wx::JSONCoding::decoder().decode<T>(data);
    } catch (const wx::json::DecodingError&) {
        return std::nullopt;
    }
}

} // namespace

QByteArray encodeProfile(const TimeUser& user) {
    const TextObject object{{u"email"_s, user.email},
                            {u"name"_s, user.name},
                            {u"org"_s, user.org},
                            {u"role"_s, user.role}};
    return wx::JSONEncoder().encode(object);
}

std::optional<TimeUser> decodeProfile(const QByteArray& data) {
    TextObject object;
    try {
        object = wx::JSONDecoder().decode<TextObject>(data);
    } catch (const wx::json::DecodingError&) {
        return std::nullopt;
    }
    // The email is the one field that must be present; without it the whole profile is rejected.
    const auto email = object.constFind(u"email"_s);
    if (email == object.cend())
        return std::nullopt;
    // Missing fields take defaults: the name becomes the email, the role becomes "member", and the
    // org becomes empty text. isManager is true only for a stored role of "manager" or "admin".
    const QString role = object.value(u"role"_s, u"member"_s);
    const bool isManager =
        object.contains(u"role"_s) && (role == u"manager"_s || role == u"admin"_s);
    return TimeUser{*email, object.value(u"name"_s, *email), object.value(u"org"_s), role,
                    isManager};
}

std::optional<QByteArray> encodeProjects(const QList<TimeProject>& projects) {
    QList<TextObject> objects;
    objects.reserve(projects.size());
    for (const TimeProject& project : projects)
        objects.push_back({{u"id"_s, QString::number(project.id)}, {u"name"_s, project.name}});
    try {
        return wx::JSONCoding::encoder().encode(objects);
    } catch (const wx::json::EncodingError&) {
        return std::nullopt;
    }
}

std::optional<QList<TimeProject>> decodeProjects(const QByteArray& data) {
    QList<TextObject> objects;
    try {
        objects = wx::JSONCoding::decoder().decode<QList<TextObject>>(data);
    } catch (const wx::json::DecodingError&) {
        return std::nullopt;
    }
    QList<TimeProject> projects;
    // An empty stored list decodes to an empty list, not to nullopt. Only text that does not
    // decode at all gives nullopt.
    for (const TextObject& object : objects) {
        const auto name = object.constFind(u"name"_s);
        const std::optional<qint64> id = parseDecimal(object.value(u"id"_s));
        if (id && name != object.cend())
            projects.push_back(TimeProject{*id, std::nullopt, *name, std::nullopt});
    }
    return projects;
}

// These pairs only pick the record type for encodeWire and decodeWire, so they inherit the same
// nullopt-on-failure rule.
std::optional<QByteArray> encodeQueuedOpen(const PunchEvent& event) {
    return encodeWire(event);
}

std::optional<PunchEvent> decodeQueuedOpen(const QByteArray& data) {
    return decodeWire<PunchEvent>(data);
}

std::optional<QByteArray> encodeOpenPunch(const CachedOpenPunch& open) {
    return encodeWire(open);
}

std::optional<CachedOpenPunch> decodeOpenPunch(const QByteArray& data) {
    return decodeWire<CachedOpenPunch>(data);
}

std::optional<QByteArray> encodeOwnedPunch(const OwnedPunch& punch) {
    return encodeWire(punch);
}

std::optional<OwnedPunch> decodeOwnedPunch(const QByteArray& data) {
    return decodeWire<OwnedPunch>(data);
}

std::optional<QByteArray> encodeKnownDays(const QList<KeptDay>& days) {
    return encodeWire(days);
}

std::optional<QList<KeptDay>> decodeKnownDays(const QByteArray& data) {
    return decodeWire<QList<KeptDay>>(data);
}

} // namespace tallyworth::caches
