// The owner's queue at a glance: what the window counts and shows of it.
#include "queuedpunch.h"

#include "tallyworth/model/punchqueue.h"
#include "tallyworth/store/punchmigration.h"

#include "wexfield/core/jsoncoding.h"
#include "wexfield/store/databasemanager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;
using State = wx::PendingMutation::State;

namespace {

// Builds a real SQLite database in a temporary folder and migrates it with the punch migration, so
// the queue reads summaries from the same tables it writes.
TEST(PunchQueueSummary, CountsTheOwnersWaitingAndRefusedPunchesAndNamesTheLastWaiting) {
    QTemporaryDir folder;
    wx::DatabaseManager database(QDir(folder.path()).filePath(u"time.sqlite"_s));
    database.migrate(tallyworth::registerPunchMigration);
    const tallyworth::PunchQueue queue(database);

    const QString ann = u"ann@x.test"_s;
    // Sets the entry's state before enqueueing it under the given owner, and returns its entity ID
    // so the test can check which entry the summary names.
    auto enqueue = [&](double at, State state, const QString& owner) {
        wx::PendingMutation entry = modeltest::queuedEntry(modeltest::clockOutAt(at));
        entry.state = state;
        queue.enqueue(entry, owner);
        return entry.entityID;
    };
    // An owner with nothing queued gets zero waiting and no last waiting entry.
    EXPECT_EQ(queue.summaryOf(ann).waiting, 0);
    EXPECT_EQ(queue.summaryOf(ann).lastWaiting, std::nullopt);

    enqueue(100, State::pending, ann);
    const QString lastOfAnn = enqueue(200, State::pending, ann);
    enqueue(300, State::failed, ann);          // refused after it: not the last waiting
    enqueue(400, State::pending, u"bo@x.test"_s); // someone else's

    // Ann has two pending entries, counted as waiting, and one failed entry, counted as refused;
    // the entry at 200 is the last waiting, and Bo's entry at 400 does not count.
    const tallyworth::PunchQueue::Summary summary = queue.summaryOf(ann);
    EXPECT_EQ(summary.waiting, 2);
    EXPECT_EQ(summary.refused, 1);
    ASSERT_TRUE(summary.lastWaiting);
    EXPECT_EQ(summary.lastWaiting->entityID, lastOfAnn);
    // Bo's summary counts only his own pending entry and none of Ann's refusals.
    EXPECT_EQ(queue.summaryOf(u"bo@x.test"_s).waiting, 1);
    EXPECT_EQ(queue.summaryOf(u"bo@x.test"_s).refused, 0);
}

} // namespace
