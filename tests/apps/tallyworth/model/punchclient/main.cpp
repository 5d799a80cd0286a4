// A time clock without a window, for the reliability test, which kills it at random
// moments and starts it again on the same folder.
//   punchclient queue  FOLDER SERVICE_URL PROJECT_ID COUNT   punches COUNT times (in, out, ...)
//   punchclient replay FOLDER SERVICE_URL EMAIL PASSWORD     signs in, then the network
//                                                            comes back: the queue is replayed
// Exits 0 when the work is done.
#include "modelworld.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QTimer>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using tallyworth::TimeStore;

namespace {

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
    co_return 0;
}

QCoro::Task<int> replay(modeltest::ModelWorld& world, QString email, QString password) {
    TimeStore& model = world.model();
    co_await model.signIn(email, password);
    if (model.phase() != TimeStore::Phase::ready) {
        std::fprintf(stderr, "sign-in failed: %s\n",
                     qUtf8Printable(model.lastError().value_or(u""_s)));
        co_return 1;
    }
    // Offline, online (the replay and the refreshes) and offline again: the last change is
    // taken only once the follow-up of the one before has ended.
    int changes = 0;
    QObject::connect(&model, &TimeStore::networkStateChanged, &model, [&changes] { ++changes; });
    world.reportNetwork(false);
    world.reportNetwork(true);
    world.reportNetwork(false);
    while (changes < 3)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    co_return 0;
}

QCoro::Task<void> runThenQuit(QCoro::Task<int> work, int* exitCode) {
    *exitCode = co_await work;
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6 || (args[1] != u"queue"_s && args[1] != u"replay"_s)) {
        std::fprintf(stderr, "usage: punchclient queue|replay FOLDER SERVICE_URL ...\n");
        return 2;
    }
    modeltest::ModelWorld world(args[2], QUrl(args[3]));
    world.open();
    // Tells the test that the work begins now, so that its kills fall into the work.
    std::printf("started\n");
    std::fflush(stdout);

    int exitCode = 1;
    QTimer::singleShot(0, [&] {
        runThenQuit(args[1] == u"queue"_s
                        ? queue(world.model(), args[4].toLongLong(), args[5].toInt())
                        : replay(world, args[4], args[5]),
                    &exitCode);
    });
    app.exec();
    world.close();
    return exitCode;
}
