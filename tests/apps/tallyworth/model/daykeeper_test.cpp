// Each person's day as kept in a user-defaults file between runs.
#include "tallyworth/model/caches.h"
#include "tallyworth/model/daykeeper.h"

#include "os/userdefaults/userdefaults.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;
using tallyworth::DayKeeper;
using tallyworth::KnownDay;
using tallyworth::ServerPunch;

namespace {

// A fixed date, so keep and restore agree on which day counts as today.
const QDate today(2026, 12, 17);

// Every field gets a non-default value, so a comparison after restore catches any field that was
// not written back.
KnownDay dayWithOpenPunch(qint64 id) {
    KnownDay day;
    day.openPunch = ServerPunch{id, u"2026-12-17"_s, 1000, std::nullopt, std::nullopt,
                                std::nullopt, u"open"_s, 1, u"Docs"_s};
    day.dayMinutes = 95;
    day.sessions = 3;
    day.queuedAny = true;
    day.queuedSessions = 1;
    day.queuedClosedSeconds = 120;
    day.queuedOpenSince = 2000;
    return day;
}

class DayKeeping : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Each test writes to its own defaults file in a temporary folder that QTemporaryDir removes
    // with the fixture.
    os::UserDefaults defaults{folder.filePath(u"defaults.conf"_s)};
};

} // namespace

// Separate DayKeeper instances share one defaults file, so the day lives in the file and is keyed
// per person. An empty KnownDay still restores as a value, while an unknown person gives nullopt.
TEST_F(DayKeeping, EachPersonsDayIsKeptApart) {
    DayKeeper(defaults).keep(u"ann"_s, dayWithOpenPunch(1), today);
    DayKeeper(defaults).keep(u"lee"_s, KnownDay{}, today);
    const DayKeeper restarted(defaults);
    EXPECT_EQ(restarted.restore(u"ann"_s, today), dayWithOpenPunch(1));
    EXPECT_EQ(restarted.restore(u"lee"_s, today), KnownDay{});
    EXPECT_EQ(restarted.restore(u"kim"_s, today), std::nullopt);
}

// Booked minutes and counts belong to the day they were kept on; the open session carries.
TEST_F(DayKeeping, ADayKeptOnAnEarlierDateCarriesOnlyTheOpenSession) {
    // Kept yesterday, only the open punch, queuedAny and queuedOpenSince survive. dayMinutes 95,
    // sessions 3, queuedSessions 1 and queuedClosedSeconds 120 return to their defaults.
    DayKeeper(defaults).keep(u"ann"_s, dayWithOpenPunch(1), today.addDays(-1));
    KnownDay carried;
    carried.openPunch = dayWithOpenPunch(1).openPunch;
    carried.queuedAny = true;
    carried.queuedOpenSince = 2000;
    EXPECT_EQ(DayKeeper(defaults).restore(u"ann"_s, today), carried);
}

// Older builds keep the signed-in user's open punch alone: read for a person without a
// known day, and still written for them.
TEST_F(DayKeeping, TheOpenPunchOfOlderBuildsIsReadAndWritten) {
    const ServerPunch open = *dayWithOpenPunch(4).openPunch;
    defaults.set(*tallyworth::caches::encodeOpenPunch({u"ann"_s, open}),
                 tallyworth::caches::openPunchKey);
    KnownDay fromOlderBuild;
    fromOlderBuild.openPunch = open;
    EXPECT_EQ(DayKeeper(defaults).restore(u"ann"_s, today), fromOlderBuild);
    EXPECT_EQ(DayKeeper(defaults).restore(u"lee"_s, today), std::nullopt);

    // Keeping a day with an open punch also rewrites the older single-punch key, now owned by lee
    // with punch id 5.
    DayKeeper(defaults).keep(u"lee"_s, dayWithOpenPunch(5), today);
    const auto written = tallyworth::caches::decodeOpenPunch(
        defaults.data(tallyworth::caches::openPunchKey).value_or(QByteArray()));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->owner, u"lee"_s);
    EXPECT_EQ(written->value.id, 5);
    // Keeping a day with no open punch removes that key.
    DayKeeper(defaults).keep(u"lee"_s, KnownDay{}, today);
    EXPECT_EQ(defaults.data(tallyworth::caches::openPunchKey), std::nullopt);
}
