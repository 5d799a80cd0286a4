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
    ModelWorld world{modeltest::unreachableURL()};
};

} // namespace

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
    for (const Case& c : cases) {
        world.defaults().set(c.cache, tallyworth::caches::profileKey);
        const TimeStore& model = world.open();
        EXPECT_EQ(model.user(), c.user) << c.cache.toStdString();
        EXPECT_EQ(model.phase(), c.user ? TimeStore::Phase::ready : TimeStore::Phase::signedOut)
            << c.cache.toStdString();
    }
}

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
    EXPECT_EQ(model.selectedProjectID(), 7);
}

TEST_F(CacheRestore, AnUnreadableOrEmptyProjectListSelectsNothing) {
    for (const QByteArray& cache :
         {QByteArray("[]"), QByteArray(R"([{"id":7,"name":"Seven"}])"), QByteArray("{")}) {
        world.defaults().set(cache, tallyworth::caches::projectsKey);
        const TimeStore& model = world.open();
        EXPECT_TRUE(model.projects().isEmpty()) << cache.toStdString();
        EXPECT_EQ(model.selectedProjectID(), std::nullopt) << cache.toStdString();
    }
}

TEST_F(CacheRestore, QueuedClockInComesBackAndTheCountComesFromTheOutbox) {
    // One pending and two failed entries: all three count.
    const wx::Outbox outbox(world.database());
    for (int i = 0; i < 3; ++i) {
        const QString id = u"E%1"_s.arg(i);
        outbox.enqueue({id, u"punch"_s, id, u"api/attendance/punch-batch"_s, u"POST"_s,
                        QByteArray("{}"), id, std::nullopt, std::chrono::system_clock::now(), 0,
                        wx::PendingMutation::State::pending});
        if (i > 0)
            outbox.markFailed(id);
    }
    world.defaults().set(
        R"({"event_id":"E0","direction":"in","at":1700000000.25,"project_id":7,"task":"Docs"})",
        tallyworth::caches::queuedOpenKey);
    const TimeStore& model = world.open();
    const tallyworth::PunchEvent expected{u"E0"_s, u"in"_s, 1700000000.25, 7, u"Docs"_s};
    EXPECT_EQ(model.queuedOpenEvent(), expected);
    EXPECT_TRUE(model.isClockedIn());
    EXPECT_EQ(model.queuedCount(), 3);

    for (const QByteArray& cache :
         {QByteArray(R"({"event_id":"E0","direction":"in"})"), QByteArray("garbage")}) {
        world.defaults().set(cache, tallyworth::caches::queuedOpenKey);
        const TimeStore& reopened = world.open();
        EXPECT_EQ(reopened.queuedOpenEvent(), std::nullopt) << cache.toStdString();
        EXPECT_FALSE(reopened.isClockedIn());
        EXPECT_EQ(reopened.queuedCount(), 3);
    }
}

TEST_F(CacheRestore, NothingCachedLeavesTheInitialState) {
    const TimeStore& model = world.open();
    EXPECT_EQ(model.phase(), TimeStore::Phase::signedOut);
    EXPECT_EQ(model.user(), std::nullopt);
    EXPECT_TRUE(model.projects().isEmpty());
    EXPECT_EQ(model.queuedOpenEvent(), std::nullopt);
    EXPECT_EQ(model.queuedCount(), 0);
    EXPECT_EQ(model.networkState(), wx::NetworkState::online(false, false));
    EXPECT_EQ(model.lastError(), std::nullopt);
    EXPECT_FALSE(model.isBusy());
    EXPECT_TRUE(model.task().isEmpty());
}
