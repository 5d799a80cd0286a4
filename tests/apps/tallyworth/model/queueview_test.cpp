// What the window shows of the queue: the counts, and the last punch queued, which stands
// for the user's state until the service confirms it, also once sent and across a restart.
#include "queuedpunch.h"

#include "tallyworth/model/caches.h"
#include "tallyworth/model/punchqueue.h"
#include "tallyworth/model/queueview.h"
#include "tallyworth/store/punchmigration.h"

#include "os/userdefaults/userdefaults.h"
#include "wexfield/store/databasemanager.h"
#include "wexfield/store/outbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;
using tallyworth::QueueView;

namespace {

class QueueViewTest : public testing::Test {
protected:
    QueueViewTest() { database_.migrate(tallyworth::registerPunchMigration); }

    // Queues a punch for ann and returns its outbox entry's id.
    QString queue(const tallyworth::PunchEvent& event) {
        const wx::PendingMutation entry = modeltest::queuedEntry(event);
        queue_.enqueue(entry, ann_);
        return entry.id;
    }
    // As the replay does: the last punch is kept before anything is sent, and the entry
    // goes once the service took it.
    void deliver(QueueView& view, const QString& entryID) {
        view.keepLastWaiting(ann_);
        wx::Outbox(database_).markDone(entryID);
    }

    QTemporaryDir folder_;
    wx::DatabaseManager database_{QDir(folder_.path()).filePath(u"time.sqlite"_s)};
    os::UserDefaults defaults_{QDir(folder_.path()).filePath(u"defaults.conf"_s)};
    tallyworth::PunchQueue queue_{database_};
    const QString ann_ = u"ann@x.test"_s;
};

TEST_F(QueueViewTest, ASentPunchStandsUntilTheServiceConfirmsItWithNothingLeftToSend) {
    QueueView view(queue_, defaults_);
    const tallyworth::PunchEvent in = modeltest::clockInNow(7);
    const QString entry = queue(in);
    EXPECT_EQ(view.read(ann_).waiting, 1);
    deliver(view, entry);

    QueueView::Shown shown = view.read(ann_);
    EXPECT_EQ(shown.waiting, 0);
    ASSERT_TRUE(shown.lastPunch);
    EXPECT_EQ(shown.lastPunch->eventId, in.eventId);
    EXPECT_EQ(view.read(u"bo@x.test"_s).lastPunch, std::nullopt) << "someone else's";

    EXPECT_FALSE(view.confirm(ann_, [] { return true; })) << "punches still to be sent keep it";
    EXPECT_TRUE(view.read(ann_).lastPunch);
    EXPECT_TRUE(view.confirm(ann_, [] { return false; }));
    EXPECT_EQ(view.read(ann_).lastPunch, std::nullopt);
    EXPECT_EQ(defaults_.data(tallyworth::caches::unconfirmedPunchKey), std::nullopt);
}

TEST_F(QueueViewTest, ASentPunchNotYetConfirmedIsTakenBackAfterARestartOnlyByItsOwner) {
    const tallyworth::PunchEvent out = modeltest::clockOutAt(1000);
    {
        QueueView view(queue_, defaults_);
        const QString entry = queue(out);
        deliver(view, entry); // and the app ends before it reads again
    }
    QueueView someoneElse(queue_, defaults_);
    someoneElse.restore(u"bo@x.test"_s);
    EXPECT_EQ(someoneElse.read(u"bo@x.test"_s).lastPunch, std::nullopt);

    QueueView restarted(queue_, defaults_);
    restarted.restore(ann_);
    const QueueView::Shown shown = restarted.read(ann_);
    ASSERT_TRUE(shown.lastPunch);
    EXPECT_EQ(shown.lastPunch->eventId, out.eventId);
    EXPECT_EQ(shown.waiting, 0);

    restarted.forget(); // signed out
    QueueView again(queue_, defaults_);
    again.restore(ann_);
    EXPECT_EQ(again.read(ann_).lastPunch, std::nullopt);
}

// The queued clock-in is still written for older builds, but only when it changes: reading
// the queue writes nothing.
TEST_F(QueueViewTest, TheQueuedClockInForOlderBuildsIsWrittenOnlyWhenItChanges) {
    const QString key = tallyworth::caches::queuedOpenKey;
    QueueView view(queue_, defaults_);
    const tallyworth::PunchEvent in = modeltest::clockInNow(7);
    queue(in);
    view.read(ann_);
    EXPECT_EQ(defaults_.data(key), tallyworth::caches::encodeQueuedOpen(in));

    defaults_.removeObject(key);
    view.read(ann_);
    view.read(ann_);
    EXPECT_EQ(defaults_.data(key), std::nullopt) << "written again by a read";

    queue(modeltest::clockOutAt(in.at + 60));
    view.read(ann_);
    const tallyworth::PunchEvent again = modeltest::clockInNow(7);
    queue(again);
    view.read(ann_);
    EXPECT_EQ(defaults_.data(key), tallyworth::caches::encodeQueuedOpen(again));
}

} // namespace
