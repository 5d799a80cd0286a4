#pragma once

#include "tallyworth/api/punchevent.h"
#include "tallyworth/api/timerecords.h"
#include "tallyworth/model/knownday.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The model's values in the user-defaults store, each UTF-8 JSON held as bytes.
namespace tallyworth::caches {

inline const QString profileKey = QStringLiteral("tallyworth.profile");
inline const QString projectsKey = QStringLiteral("tallyworth.projectsCache");
inline const QString queuedOpenKey = QStringLiteral("tallyworth.queuedOpen");
inline const QString openPunchKey = QStringLiteral("tallyworth.openPunch");
inline const QString punchInFlightKey = QStringLiteral("tallyworth.punchInFlight");
inline const QString unconfirmedPunchKey = QStringLiteral("tallyworth.unconfirmedPunch");
inline const QString knownDaysKey = QStringLiteral("tallyworth.knownDays");

// The signed-in user: one object of the texts "email", "name", "org" and "role", member
// names as written. isManager is not kept; it follows from the role when read.
QByteArray encodeProfile(const TimeUser& user);
// None unless the bytes are one object of texts with an "email"; the other members have
// defaults.
std::optional<TimeUser> decodeProfile(const QByteArray& data);

// The project list: objects of the texts "id" (decimal) and "name", in list order.
std::optional<QByteArray> encodeProjects(const QList<TimeProject>& projects);
// None unless the bytes are a list of objects of texts; objects without a decimal "id"
// or without a "name" are skipped.
std::optional<QList<TimeProject>> decodeProjects(const QByteArray& data);

// The queued clock-in, in its wire form.
std::optional<QByteArray> encodeQueuedOpen(const PunchEvent& event);
std::optional<PunchEvent> decodeQueuedOpen(const QByteArray& data);

// A value kept for one person: their owner key and the value.
template <class T> struct OwnedValue {
    QString owner;
    T value;

    static constexpr auto fields() {
        return std::tuple{wx::field("owner", &OwnedValue::owner),
                          wx::field("value", &OwnedValue::value)};
    }
};

// The signed-in user's open punch as the service last told: what older builds keep of the
// day, still read from them and written for them.
using CachedOpenPunch = OwnedValue<ServerPunch>;
std::optional<QByteArray> encodeOpenPunch(const CachedOpenPunch& open);
std::optional<CachedOpenPunch> decodeOpenPunch(const QByteArray& data);

// A punch kept for its owner: one sent online whose outcome is not known yet
// (punchInFlightKey), or the last one queued, sent or not, that the service has not
// confirmed yet (unconfirmedPunchKey).
using OwnedPunch = OwnedValue<PunchEvent>;
std::optional<QByteArray> encodeOwnedPunch(const OwnedPunch& punch);
std::optional<OwnedPunch> decodeOwnedPunch(const QByteArray& data);

// Each person's day as last known, and the device's date ("yyyy-MM-dd") it was kept on.
struct KeptDay {
    QString owner;
    QString date;
    KnownDay day;

    static constexpr auto fields() {
        return std::tuple{wx::field("owner", &KeptDay::owner), wx::field("date", &KeptDay::date),
                          wx::field("day", &KeptDay::day)};
    }
};
std::optional<QByteArray> encodeKnownDays(const QList<KeptDay>& days);
std::optional<QList<KeptDay>> decodeKnownDays(const QByteArray& data);

} // namespace tallyworth::caches
