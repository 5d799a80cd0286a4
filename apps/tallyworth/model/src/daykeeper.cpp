/*
 * Stores each owner's known day in user defaults and restores it at start. All owners' days sit in
 * one list; keep replaces the first entry for the owner or appends a new one. restore prefers that
 * list, and a day kept under another date comes back carried to the next day. Without a kept day,
 * restore falls back to a separate open-punch entry, which keep rewrites only when the open punch
 * changes.
 */
#include "tallyworth/model/daykeeper.h"

#include "tallyworth/model/caches.h"

#include "os/userdefaults/userdefaults.h"
#include "wexfield/core/record.h"

#include <algorithm>

namespace tallyworth {

namespace {

// Missing data and data that fails to decode both read as an empty list, so the next keep
// overwrites a damaged cache.
QList<caches::KeptDay> keptDays(const os::UserDefaults& defaults) {
    const std::optional<QByteArray> data = defaults.data(caches::knownDaysKey);
    return data ? caches::decodeKnownDays(*data).value_or(QList<caches::KeptDay>())
                : QList<caches::KeptDay>();
}

} // namespace

DayKeeper::DayKeeper(os::UserDefaults& defaults)
    : defaults_(defaults) {}

std::optional<KnownDay> DayKeeper::restore(const QString& owner, QDate today) const {
    const QList<caches::KeptDay> days = keptDays(defaults_);
    const auto kept = std::find_if(days.cbegin(), days.cend(),
                                   [&](const caches::KeptDay& day) { return day.owner == owner; });
    // Dates are compared as ISO text, the same form keep writes. A day kept under any other date
    // is returned carried over, not as stored.
    if (kept != days.cend())
        return kept->date == today.toString(Qt::ISODate) ? kept->day : kept->day.carriedToNextDay();
    // This older entry is used only when the list holds no day for the owner, and only if it names
    // the same owner. The day built from it has the open punch and default figures.
    const std::optional<QByteArray> data = defaults_.data(caches::openPunchKey);
    const std::optional<caches::CachedOpenPunch> open =
        data ? caches::decodeOpenPunch(*data) : std::nullopt;
    if (!open || open->owner != owner)
        return std::nullopt;
    KnownDay day;
    day.openPunch = open->value;
    return day;
}

void DayKeeper::keep(const QString& owner, const KnownDay& day, QDate dayOf) {
    QList<caches::KeptDay> days = keptDays(defaults_);
    const auto kept = std::find_if(days.begin(), days.end(),
                                   [&](const caches::KeptDay& each) { return each.owner == owner; });
    // Worked out before the entry is overwritten, because afterwards kept points at the new value.
    // An owner's first entry always counts as a change.
    const bool openPunchChanged = kept == days.end() || !wx::valueEqual(kept->day.openPunch, day.openPunch);
    const caches::KeptDay entry{owner, dayOf.toString(Qt::ISODate), day};
    if (kept == days.end())
        days.append(entry);
    else
        *kept = entry;
    // If encoding fails, the stored list stays as it was, but the open-punch entry below is still
    // updated.
    if (const std::optional<QByteArray> data = caches::encodeKnownDays(days))
        defaults_.set(*data, caches::knownDaysKey);
    if (!openPunchChanged)
        return;
    // For older builds, which read the signed-in user's open punch from here.
    const std::optional<QByteArray> open =
        day.openPunch ? caches::encodeOpenPunch({owner, *day.openPunch}) : std::nullopt;
    // With no open punch, or one that fails to encode, the entry is removed, so a stale open punch
    // is not left behind.
    if (open)
        defaults_.set(*open, caches::openPunchKey);
    else
        defaults_.removeObject(caches::openPunchKey);
}

} // namespace tallyworth
