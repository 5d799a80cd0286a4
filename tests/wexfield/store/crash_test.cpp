#include "storetestsupport.h"

#include "wexfield/store/outbox.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>

using namespace storetest;

namespace {

// What the crash child writes for entry number i of its run.
wx::PendingMutation expectedEntry(const QString& id) {
    const int i = id.section(u'-', -1).toInt();
    return {id,
            u"punch"_s,
            id,
            u"api/attendance/punch-batch"_s,
            u"POST"_s,
            QByteArray(6000, char('a' + i % 26)),
            u"key-"_s + id,
            u"v"_s + id,
            wx::Date{std::chrono::milliseconds{1'700'000'000'000LL + i}},
            i % 5,
            wx::PendingMutation::State::pending};
}

// The complete lines the child wrote before it died.
QStringList reportedIds(QProcess& child) {
    QStringList ids;
    const QByteArray output = child.readAllStandardOutput();
    for (const QByteArray& line : output.split('\n').mid(0, output.count('\n')))
        ids.push_back(QString::fromUtf8(line));
    return ids;
}

TEST(OutboxCrash, KeepsEveryReturnedEnqueueWholeWhenTheProcessIsKilled) {
    QTemporaryDir folder;
    const QString path = folder.filePath(u"store.sqlite"_s);
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);

    QStringList returned;
    constexpr int runs = 15;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.setProgram(QString::fromUtf8(WX_STORE_CRASH_CHILD));
        child.setArguments({path, u"run%1"_s.arg(run)});
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start();
        ASSERT_TRUE(child.waitForStarted()) << child.errorString().toStdString();
        // Kill it at a random point of its loop: after a random number of entries, with
        // the next one on its way. The first run dies at once, while it opens and migrates.
        const int killAfter = run == 0 ? 0 : int(random.bounded(1, 60));
        while (child.peek(1 << 20).count('\n') < killAfter && child.state() == QProcess::Running)
            child.waitForReadyRead(10'000);
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished(10'000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit)
            << "the child stopped by itself: " << child.readAllStandardError().toStdString();
        returned += reportedIds(child);
    }
    ASSERT_GE(returned.size(), runs - 1);

    const wx::DatabaseManager manager(path);
    const auto integrity = manager.writer()->read(
        [](wx::Database& db) { return db.fetchRows(u"PRAGMA integrity_check"_s); });
    EXPECT_EQ(integrity, (QList<QList<wx::DatabaseValue>>{{u"ok"_s}}));

    QSet<QString> stored;
    for (const auto& row : allRows(manager)) {
        stored.insert(row.id);
        EXPECT_EQ(row, expectedEntry(row.id)) << "torn entry " << row.id.toStdString();
    }
    for (const QString& id : returned)
        EXPECT_TRUE(stored.contains(id)) << "lost entry " << id.toStdString();
}

} // namespace
