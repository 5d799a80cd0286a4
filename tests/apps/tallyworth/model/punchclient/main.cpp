// A time clock without a window, for the reliability test, which kills it at random
// moments and starts it again on the same folder.
//   punchclient queue  FOLDER SERVICE_URL EMAIL PROJECT_ID COUNT
//                                                            punches COUNT times (in, out, ...)
//                                                            as the user EMAIL had signed in
//                                                            before
//   punchclient replay FOLDER SERVICE_URL EMAIL PASSWORD     signs in, then the network
//                                                            comes back: the queue is replayed
//   punchclient punch  FOLDER SERVICE_URL EMAIL PASSWORD PROJECT_ID COUNT
//                                                            signs in and punches COUNT times
//                                                            against the service, whatever it
//                                                            does, then waits until nothing
//                                                            of the user's is left to send
// Exits 0 when the work is done.
#include "modelworld.h"

#include "tallyworth/model/caches.h"
#include "tallyworth/model/punchqueue.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QMap>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using tallyworth::TimeStore;

namespace {

QCoro::Task<bool> signIn(TimeStore& model, const QString& email, const QString& password) {
    co_await model.signIn(email, password);
    if (model.phase() == TimeStore::Phase::ready)
        co_return true;
    std::fprintf(stderr, "sign-in failed: %s\n", qUtf8Printable(model.lastError().value_or(u""_s)));
    co_return false;
}

// How long a wait may last before the client gives up and says on what: well within the
// time the test gives a run that must end.
constexpr std::chrono::seconds waitLimit{30};

// Polls until done holds; false, after a message, when it has not within waitLimit.
QCoro::Task<bool> waitFor(std::function<bool()> done, const char* what) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (std::chrono::milliseconds(waited.elapsed()) > waitLimit) {
            std::fprintf(stderr, "gave up waiting for %s\n", what);
            co_return false;
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    co_return true;
}

// Lets a replay that a punch or a sign-in started end before the client quits.
QCoro::Task<bool> settle(TimeStore& model) {
    // Named first: GCC 12 mishandles temporaries inside a co_await expression.
    QCoro::Task<bool> settled = waitFor([&model] { return !model.isReplaying(); }, "the replay");
    co_return co_await std::move(settled);
}

QCoro::Task<int> queue(TimeStore& model, qint64 project, int count) {
    model.setSelectedProjectID(project);
    model.setTask(u"Reliability"_s);
    for (int i = 0; i < count; ++i) {
        const qint64 before = model.queuedCount();
        if (model.isClockedIn())
            co_await model.clockOut();
        else
            co_await model.clockIn();
        if (model.queuedCount() != before + 1) {
            std::fprintf(stderr, "punch %d was not queued: %s\n", i,
                         qUtf8Printable(model.lastError().value_or(u""_s)));
            co_return 1;
        }
    }
    co_return co_await settle(model) ? 0 : 1;
}

QCoro::Task<int> replay(modeltest::ModelWorld& world, QString email, QString password) {
    TimeStore& model = world.model();
    if (!co_await signIn(model, email, password))
        co_return 1;
    // Offline, online (the replay and the refreshes) and offline again: the last change is
    // taken only once the follow-up of the one before has ended.
    int changes = 0;
    QObject::connect(&model, &TimeStore::networkStateChanged, &model, [&changes] { ++changes; });
    world.reportNetwork(false);
    world.reportNetwork(true);
    world.reportNetwork(false);
    QCoro::Task<bool> followed =
        waitFor([&changes] { return changes >= 3; }, "the network changes to be followed");
    if (!co_await std::move(followed))
        co_return 1;
    co_return co_await settle(model) ? 0 : 1;
}

QCoro::Task<int> punch(modeltest::ModelWorld& world, QString email, QString password,
                       qint64 project, int count) {
    TimeStore& model = world.model();
    model.setRetryBackoff(std::chrono::milliseconds(20), std::chrono::milliseconds(200));
    if (!co_await signIn(model, email, password))
        co_return 1;
    model.setSelectedProjectID(project);
    model.setTask(u"Reliability"_s);
    for (int i = 0; i < count; ++i) {
        if (model.isClockedIn())
            co_await model.clockOut();
        else
            co_await model.clockIn();
    }
    const tallyworth::PunchQueue queued(world.database());
    const QString owner = email.toCaseFolded();
    QCoro::Task<bool> sent =
        waitFor([&] { return queued.dueIdsOf(owner).isEmpty(); }, "the queued punches to go out");
    if (!co_await std::move(sent))
        co_return 1;
    co_return co_await settle(model) ? 0 : 1;
}

QCoro::Task<void> runThenQuit(QCoro::Task<int> work, int* exitCode) {
    *exitCode = co_await work;
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    const QMap<QString, int> argumentCounts{{u"queue"_s, 7}, {u"replay"_s, 6}, {u"punch"_s, 8}};
    if (argumentCounts.value(mode) != args.size()) {
        std::fprintf(stderr, "usage: punchclient queue|replay|punch FOLDER SERVICE_URL ...\n");
        return 2;
    }
    modeltest::ModelWorld world(args[2], QUrl(args[3]));
    if (mode == u"queue"_s)
        world.defaults().set(tallyworth::caches::encodeProfile({args[4], args[4], {}, {}, false}),
                             tallyworth::caches::profileKey);
    world.open();
    // Tells the test that the work begins now, so that its kills fall into the work.
    std::printf("started\n");
    std::fflush(stdout);

    int exitCode = 1;
    QTimer::singleShot(0, [&] {
        runThenQuit(mode == u"punch"_s
                        ? punch(world, args[4], args[5], args[6].toLongLong(), args[7].toInt())
                    : mode == u"queue"_s
                        ? queue(world.model(), args[5].toLongLong(), args[6].toInt())
                        : replay(world, args[4], args[5]),
                    &exitCode);
    });
    app.exec();
    world.close();
    return exitCode;
}
