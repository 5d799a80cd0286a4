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
    std::optional<KnownDay> restore(const QString& owner, QDate today = QDate::currentDate()) const;
    void keep(const QString& owner, const KnownDay& day, QDate today = QDate::currentDate());

private:
    os::UserDefaults& defaults_;
};

} // namespace tallyworth
