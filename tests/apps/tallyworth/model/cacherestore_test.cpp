// What the model takes from its user-defaults caches when it is built.
#include "modelworld.h"

#include "tallyworth/model/caches.h"

#include "wexfield/store/outbox.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using modeltest::ModelWorld;
using tallyworth::TimeProject;
using tallyworth::TimeStore;
using tallyworth::TimeUser;

namespace {

class CacheRestore : public ::testing::Test {
protected:
    // world.open() builds a new model from the same defaults and database on each call, so a test
    // can change a cache and open again.
    ModelWorld world{modeltest::unreachableURL()};
};

} // namespace

// A missing name falls back to the email, a missing org to empty, and a missing role to member.
// The flag is true only for exactly lower-case manager or admin, so Manager stays false. Unknown
// keys are ignored. A wrong-typed field, no email, a non-object or non-JSON leaves no user and the
// signed-out phase.
TEST_F(CacheRestore, ProfileGivesTheUserAndTheReadyPhase) {
    struct Case {
        QByteArray cache;
        std::optional<TimeUser> user;
    };
    const std::vector<Case> cases = {
        {R"({"email":"ann@x.test","name":"Ann","org":"Quiltmoor","role":"manager"})",
         TimeUser{u"ann@x.test"_s, u"Ann"_s, u"Quiltmoor"_s, u"manager"_s, true}},
        {R"({"email":"ann@x.test"})",
         TimeUser{u"ann@x.test"_s, u"ann@x.test"_s, u""_s, u"member"_s, false}},
        {R"({"email":"a@x","role":"admin"})",
         TimeUser{u"a@x"_s, u"a@x"_s, u""_s, u"admin"_s, true}},
        {R"({"email":"a@x","role":"Manager"})",
         TimeUser{u"a@x"_s, u"a@x"_s, u""_s, u"Manager"_s, false}},
        {R"({"email":"a@x","extra":"kept out"})",
         TimeUser{u"a@x"_s, u"a@x"_s, u""_s, u"member"_s, false}},
        {R"({"email":"a@x","name":7})", std::nullopt},
        {R"({"name":"Ann"})", std::nullopt},
        {R"(["a@x"])", std::nullopt},
        {"not json", std::nullopt},
    };
    // The profile cache is overwritten before each open, so nothing carries over from the previous
    // case.
    for (const Case& c : cases) {
        world.defaults().set(c.cache, tallyworth::caches::profileKey);
        const TimeStore& model = world.open();
        EXPECT_EQ(model.user(), c.user) << c.cache.toStdString();
        EXPECT_EQ(model.phase(), c.user ? TimeStore::Phase::ready : TimeStore::Phase::signedOut)
            << c.cache.toStdString();
    }
}

// An entry is kept only with a string id that parses whole as a signed decimal within int64 and
// with a name. So +7 and -3 pass, while the empty id, the leading space, 9.0 and the 20-digit id
// are dropped, along with entries missing id or name. Extra keys are ignored.
TEST_F(CacheRestore, ProjectsKeepTheEntriesWithADecimalIdAndAName) {
    world.defaults().set(
        R"([{"id":"+7","name":"Seven"},{"id":"","name":"empty id"},{"id":" 8","name":"blank"},)"
        R"({"id":"9.0","name":"fraction"},{"id":"10"},{"id":"99999999999999999999","name":"big"},)"
        R"({"name":"no id"},{"id":"-3","name":"Minus three"},{"id":"4","name":"Four","x":"y"}])",
        tallyworth::caches::projectsKey);
    const TimeStore& model = world.open();
    const QList<TimeProject> expected = {{7, std::nullopt, u"Seven"_s, std::nullopt},
                                         {-3, std::nullopt, u"Minus three"_s, std::nullopt},
                                         {4, std::nullopt, u"Four"_s, std::nullopt}};
    EXPECT_EQ(model.projects(), expected);
    // The first kept project, id 7, becomes the selection.
    EXPECT_EQ(model.selectedProjectID(), 7);
}

// An empty array, a numeric rather than string id, and a truncated array all restore no projects
// and no selection.
TEST_F(CacheRestore, AnUnreadableOrEmptyProjectListSelectsNothing) {
    for (const QByteArray& cache :
         {QByteArray("[]"), QByteArray(R"([{"id":7,"name":"Seven"}])"), QByteArray("{")}) {
        world.defaults().set(cache, tallyworth::caches::projectsKey);
        const TimeStore& model = world.open();
        EXPECT_TRUE(model.projects().isEmpty()) << cache.toStdString();
        EXPECT_EQ(model.selectedProjectID(), std::nullopt) << cache.toStdString();
    }
}

// Entries of a build that kept no owner are the cached user's; the queue state comes from
// the outbox, whatever the queued clock-in cache holds.
TEST_F(CacheRestore, QueuedPunchesComeBackFromTheOutboxForTheCachedUser) {
    // A pending clock-in and two refused entries: all three count, the refused ones stand
    // for nothing on the screen.
    const wx::Outbox outbox(world.database());
    // Only E0 carries a readable clock-in. E1 and E2 are marked failed right after being enqueued,
    // which makes them the refused entries.
    const QByteArray clockIn =
        R"({"event_id":"E0","direction":"in","at":1700000000.25,"project_id":7,"task":"Docs"})";
    for (int i = 0; i < 3; ++i) {
        const QString id = u"E%1"_s.arg(i);
        outbox.enqueue(
            {id, u"punch"_s, id, u"api/attendance/punch-batch"_s, u"POST"_s,
             i == 0 ? clockIn : QByteArray(R"({"event_id":"X","direction":"in","at":1})"), id,
             std::nullopt,
             std::chrono::system_clock::time_point(std::chrono::seconds(1700000000 + i)), 0,
             wx::PendingMutation::State::pending});
        if (i > 0)
            outbox.markFailed(id);
    }
    // Nobody is known: nothing is shown.
    EXPECT_EQ(world.open().queuedCount(), 0);
    EXPECT_EQ(world.model().queuedOpenEvent(), std::nullopt);

    // With a cached profile there is an owner for the entries that have none, so from here on they
    // count.
    world.defaults().set(R"({"email":"Ann@x.test"})", tallyworth::caches::profileKey);
    const tallyworth::PunchEvent expected{u"E0"_s, u"in"_s, 1700000000.25, 7, u"Docs"_s};
    // The queued clock-in cache is partial, garbage or empty in turn, and each time the event is
    // rebuilt from E0's outbox payload.
    for (const QByteArray& cache : {QByteArray(R"({"event_id":"E0","direction":"in"})"),
                                    QByteArray("garbage"), QByteArray()}) {
        world.defaults().set(cache, tallyworth::caches::queuedOpenKey);
        const TimeStore& model = world.open();
        EXPECT_EQ(model.queuedOpenEvent(), expected) << cache.toStdString();
        EXPECT_TRUE(model.isClockedIn());
        // Only the pending E0 counts as queued, while the two failed entries count as refused.
        EXPECT_EQ(model.queuedCount(), 1);
        EXPECT_EQ(model.refusedCount(), 2);
    }
}

TEST_F(CacheRestore, NothingCachedLeavesTheInitialState) {
    const TimeStore& model = world.open();
    EXPECT_EQ(model.phase(), TimeStore::Phase::signedOut);
    EXPECT_EQ(model.user(), std::nullopt);
    EXPECT_TRUE(model.projects().isEmpty());
    EXPECT_EQ(model.queuedOpenEvent(), std::nullopt);
    EXPECT_EQ(model.queuedCount(), 0);
    EXPECT_EQ(model.refusedCount(), 0);
    EXPECT_EQ(model.openPunch(), std::nullopt);
    EXPECT_EQ(model.serviceClock().offset(), std::nullopt);
    EXPECT_EQ(model.networkState(), wx::NetworkState::online(false, false));
    EXPECT_EQ(model.lastError(), std::nullopt);
    EXPECT_FALSE(model.isBusy());
    EXPECT_TRUE(model.task().isEmpty());
}
