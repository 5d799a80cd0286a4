// A hostile server in place of the time service: the model's sign-in and replay end
// within the request's time-out, and queued punches stay in the outbox to be sent again.
#include "signedin.h"

#include "loopbackserver.h"

#include "wexfield/store/outbox.h"

#include <wxtest/async.h>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using wx::PendingMutation;
using wxtest::RecordedRequest;
using wxtest::ScriptedReply;

namespace {

// The slowest case below streams 5000 bytes at 10 ms each, about 50 s, so each replay must be
// ended by this request time-out rather than by the reply, well inside the 30 s wait further down.
constexpr double shortTimeout = 1.0;

// The hostile server gives every request the reply of the current case; the other server is only
// the target of the 307, and the requests it records must stay empty.
class HostileService : public modeltest::SignedIn {
protected:
    wxtest::LoopbackServer hostile;
    wxtest::LoopbackServer elsewhere;
};

} // namespace

TEST_F(HostileService, AHostileAnswerToAReplayLeavesThePunchQueued) {
    struct Case {
        const char* name;
        ScriptedReply reply;
    };
    const QList<Case> cases = {
        {"a byte every 10 ms", ScriptedReply::raw("Content-Length: 5000\r\n", {},
                                                  ScriptedReply::Stream{"x", 5000, 10ms})},
        {"100 MB", ScriptedReply::raw("Content-Length: 104857600\r\n", {},
                                      ScriptedReply::Stream{QByteArray(64 * 1024, 'x'), 1600})},
        {"1000 header fields",
         ScriptedReply::raw(wxtest::manyHeaderFields(1000) + "Content-Length: 2\r\n", "{}")},
        {"a 307 to another origin",
         ScriptedReply{307, {{"Location", elsewhere.url(u"/collect"_s).toEncoded()}}, {}}},
        {"a result named twice",
         ScriptedReply{
             200,
             {{"Content-Type", "application/json"}},
             R"({"results": [{"event_id": "x", "status": "applied", "status": "rejected"}]})"}},
    };
    // With the fixture's service stopped, the clock-in cannot be delivered and stays in the
    // outbox; the folder is kept and the world closed so that each case reopens that same
    // database.
    server.stop();
    wxtest::run(model().clockIn());
    const QString folder = world.folder();
    world.close();

    // The hostile server's request log is never cleared between cases, so each case must add
    // exactly one punch-batch request: the running count goes 1, 2, 3 and so on.
    qsizetype sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script captures the loop's case by reference; it is only called while that case is
        // being run.
        hostile.setScript([&](const RecordedRequest&) { return c.reply; });
        modeltest::ModelWorld restarted(folder, hostile.url());
        restarted.setTimeout(shortTimeout);
        tallyworth::TimeStore& model = restarted.open();
        ASSERT_EQ(model.queuedCount(), 1);
        const QList<PendingMutation> before = modeltest::outboxEntries(restarted.database());

        // Down, up and down: once the last "offline" is recorded, the replay that
        // "online" started has ended.
        QSignalSpy changes(&model, &tallyworth::TimeStore::networkStateChanged);
        // Only real changes are signalled: a model that starts online changes state three times,
        // while one that starts offline sees no change at the first "offline" report, so it
        // changes state twice.
        const int expected = model.isOnline() ? 3 : 2;
        restarted.reportNetwork(false);
        restarted.reportNetwork(true);
        restarted.reportNetwork(false);
        ASSERT_TRUE(wxtest::waitUntil([&] { return changes.count() == expected; }, 30s));

        const auto replays = std::count_if(
            hostile.requests().cbegin(), hostile.requests().cend(),
            [](const RecordedRequest& r) { return r.target.endsWith("punch-batch"); });
        EXPECT_EQ(replays, ++sent) << "the punch went to the hostile server";
        const QList<PendingMutation> after = modeltest::outboxEntries(restarted.database());
        ASSERT_EQ(after.size(), 1);
        // The same entry is still queued, neither removed nor replaced by a new one.
        EXPECT_EQ(after[0].entityID, before[0].entityID);
        // No answer of the service's own: the entry waits without using an attempt.
        EXPECT_EQ(after[0].state, PendingMutation::State::pending);
        EXPECT_EQ(after[0].attempts, before[0].attempts);
        // The case's model is closed before the next one reopens the same folder.
        restarted.close();
    }
    // Across all the cases, including the 307, no request reached the other origin.
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

// The login stream would take about 50 s, so the sign-in can only end through the one-second
// time-out; a stalled answer is reported as being offline.
TEST_F(HostileService, AStalledSignInEndsWithTheOfflineText) {
    hostile.setScript([](const RecordedRequest&) {
        return ScriptedReply::raw("Content-Length: 5000\r\n", {},
                                  ScriptedReply::Stream{"x", 5000, 10ms});
    });
    world.close();
    // A fresh world that points only at the hostile server, once the signed-in fixture's world is
    // closed.
    modeltest::ModelWorld stalled(hostile.url());
    stalled.setTimeout(shortTimeout);
    tallyworth::TimeStore& model = stalled.open();
    wxtest::run(model.signIn(u"demo@tallyworth.test"_s, u"secret"_s));
    EXPECT_EQ(model.lastError(), u"You're offline."_s);
    EXPECT_EQ(model.phase(), tallyworth::TimeStore::Phase::signedOut);
    EXPECT_FALSE(model.isBusy());
}
