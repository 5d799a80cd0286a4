#include "os/userdefaults/userdefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using os::UserDefaults;

// Runs first in the process: the config location is read once per process.
TEST(UserDefaultsStandard, LivesInTheXDGConfigLocationUnderTheApplicationsName) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QCoreApplication::setOrganizationName(u"Maker"_s);
    QCoreApplication::setApplicationName(u"Clock"_s);

    UserDefaults& store = UserDefaults::standard();
    EXPECT_EQ(&store, &UserDefaults::standard());
    EXPECT_EQ(store.fileName(), config.path() + u"/Maker/Clock.conf"_s);

    store.set("1", u"k"_s);
    EXPECT_TRUE(QFile::exists(config.path() + u"/Maker/Clock.conf"_s));
    store.removeObject(u"k"_s);
}

class UserDefaultsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(u"defaults.conf"_s); }
};

TEST_F(UserDefaultsTest, KeepsBytesUnderAKeyUntilRemoved) {
    UserDefaults store(path());
    EXPECT_EQ(store.data(u"tallyworth.profile"_s), std::nullopt);

    // Bytes that are no valid text, with a NUL inside, come back exactly; so does the
    // empty value, which is present, not absent.
    const QByteArray bytes("{\"a\":1}\0\xff\xfe", 10);
    store.set(bytes, u"tallyworth.profile"_s);
    store.set(QByteArray(), u"tallyworth.queuedOpen"_s);
    EXPECT_EQ(store.data(u"tallyworth.profile"_s), bytes);
    EXPECT_EQ(store.data(u"tallyworth.queuedOpen"_s), QByteArray());

    store.set("[]", u"tallyworth.profile"_s);
    EXPECT_EQ(store.data(u"tallyworth.profile"_s), QByteArray("[]"));

    store.removeObject(u"tallyworth.profile"_s);
    EXPECT_EQ(store.data(u"tallyworth.profile"_s), std::nullopt);
    EXPECT_EQ(store.data(u"tallyworth.queuedOpen"_s), QByteArray());
    store.removeObject(u"missing"_s);
}

TEST_F(UserDefaultsTest, WritesEachChangeToDiskAtOnce) {
    UserDefaults store(path());
    store.set("{\"email\":\"a@b\"}", u"tallyworth.profile"_s);

    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("tallyworth.profile"));
    file.close();

    store.removeObject(u"tallyworth.profile"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("tallyworth.profile"));
}

TEST_F(UserDefaultsTest, ALaterStoreOnTheSameFileReadsWhatWasWritten) {
    {
        UserDefaults store(path());
        store.set("cached", u"tallyworth.projectsCache"_s);
    }
    UserDefaults again(path());
    EXPECT_EQ(again.data(u"tallyworth.projectsCache"_s), QByteArray("cached"));

    QTemporaryDir other;
    UserDefaults elsewhere(other.filePath(u"defaults.conf"_s));
    EXPECT_EQ(elsewhere.data(u"tallyworth.projectsCache"_s), std::nullopt);
}

TEST_F(UserDefaultsTest, AValueThatIsNoBytesIsNoData) {
    {
        QSettings settings(path(), QSettings::IniFormat);
        settings.setValue(u"text"_s, u"{\"email\":\"a@b\"}"_s);
        settings.setValue(u"number"_s, 7);
    }
    UserDefaults store(path());
    EXPECT_EQ(store.data(u"text"_s), std::nullopt);
    EXPECT_EQ(store.data(u"number"_s), std::nullopt);
}

// A writer killed while taking the file's lock leaves it empty; the settings' own lock
// would wait 30 s for it to go stale, holding the thread that writes. A lock that names a
// writer that is gone is the settings' own business and clears at once as well.
TEST_F(UserDefaultsTest, ALockLeftByAKilledWriterDoesNotHoldTheNextWrite) {
    struct Case {
        const char* what;
        QByteArray lockContent;
    };
    const Case cases[] = {
        {"an empty lock", QByteArray()},
        {"a lock naming a process that is gone", "999999\nclock\n" + QSysInfo::machineHostName().toUtf8() + "\n"},
    };
    for (const Case& c : cases) {
        for (bool removing : {false, true}) {
            QFile lock(path() + u".lock"_s);
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate)) << c.what;
            lock.write(c.lockContent);
            lock.close();
            // Run off this thread, so that a write held by the lock fails the test rather
            // than stalling it.
            std::optional<QByteArray> read;
            QThread* writer = QThread::create([&] {
                UserDefaults store(path());
                if (removing)
                    store.removeObject(u"k"_s);
                else
                    store.set("v", u"k"_s);
                read = UserDefaults(path()).data(u"k"_s);
            });
            writer->start();
            const bool done = writer->wait(QDeadlineTimer(std::chrono::seconds(10)));
            EXPECT_TRUE(done) << c.what << ": the write waited for the lock";
            if (!done)
                writer->wait();
            delete writer;
            EXPECT_EQ(read, removing ? std::nullopt : std::optional<QByteArray>("v")) << c.what;
            EXPECT_FALSE(QFile::exists(path() + u".lock"_s)) << c.what;
        }
    }
}
