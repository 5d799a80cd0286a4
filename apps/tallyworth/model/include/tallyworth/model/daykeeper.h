#pragma once

#include "tallyworth/model/knownday.h"

#include <QDate>
#include <QString>

#include <optional>

namespace os {
class UserDefaults;
}

namespace tallyworth {

// Each person's day as last known, kept between runs in the user-defaults store, so that a
// start or a sign-in without the service shows it until the service answers. One person's
// day never replaces another's.
class DayKeeper {
public:
    explicit DayKeeper(os::UserDefaults& defaults);

    // The owner's day as kept. Kept on an earlier date, only the open session carries
    // over: the booked minutes and the counts were that day's. None when nothing is kept,
    // also by an older build (which kept the open punch alone).
    std::optional<KnownDay> restore(const QString& owner, QDate today) const;
    // Keeps the owner's day under the date its figures belong to, which is not always the
    // date it is written on (a punch queued past midnight before the new day was seen).
    void keep(const QString& owner, const KnownDay& day, QDate dayOf);

private:
    os::UserDefaults& defaults_;
};

} // namespace tallyworth
