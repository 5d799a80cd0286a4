/*
 * Checks what the service keeps on disk across a restart and what the program refuses at start.
 * The first two tests stop the fixture's server process: one starts it again and expects sessions,
 * punches, seeded projects and stored idempotency answers to come back unchanged; the other scans
 * the raw database and its write-ahead log for secrets. The last starts the program directly with
 * bad arguments or bad seed input and checks its exit code and messages.
 */
#include "servicefixture.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QFile>

TEST_F(ServiceTest, SessionsPunchesAndSeenEventsSurviveARestart) {
    const QByteArray cookie = server.signIn(demo);
    const std::int64_t project = projectId(cookie);
    ASSERT_EQ(post(u"api/attendance/clock-in"_s, dump({{"project_id", project}, {"task", "Ops"}}), cookie).status, 200);
    const QByteArray batch = dump({{"punches", {{{"event_id", "ev-1"}, {"direction", "out"}, {"at", 4102444800.0}}}}});
    const PlainReply first =
        post(u"api/attendance/punch-batch"_s, batch, cookie, {{"Idempotency-Key", "ev-1"}});
    ASSERT_EQ(json(first)["results"][0]["status"], "applied");
    const quint16 port = server.port();

    // stop returns the process's exit code, so any nonzero code fails here.
    EXPECT_EQ(server.stop(), 0) << "a clean exit, with no sanitizer report";
    server.start();
    EXPECT_EQ(server.port(), port) << "clients keep their base URL";

    EXPECT_EQ(get(u"api/me"_s, cookie).status, 200) << "the session outlives the restart";
    EXPECT_EQ(json(get(u"api/projects"_s, cookie))["projects"].size(), 3u) << "seeding again adds nothing";
    // The clock-in and the batched clock-out from before the restart still count as one session.
    EXPECT_EQ(json(get(u"api/attendance/today"_s, cookie))["sessions"], 1);
    // The same key and body get the stored answer back byte for byte, so the idempotency record
    // was kept.
    EXPECT_EQ(post(u"api/attendance/punch-batch"_s, batch, cookie, {{"Idempotency-Key", "ev-1"}}).body, first.body);
    // Without the key, the event id alone is recognised as seen, so seen events were kept too.
    EXPECT_EQ(json(post(u"api/attendance/punch-batch"_s, batch, cookie))["results"][0]["status"], "duplicate");
}

TEST_F(ServiceTest, PasswordsAndSessionTokensAreNotStoredInClear) {
    const QByteArray cookie = server.signIn(demo);
    // The token is everything after the first '=', so "tw_session=abc" gives "abc".
    const QByteArray token = cookie.mid(cookie.indexOf('=') + 1);
    ASSERT_EQ(server.stop(), 0);

    QByteArray files;
    // Both the main file and its -wal file are read, since committed data can still sit only in
    // the log; a file that does not open is skipped.
    for (const QString& suffix : {u""_s, u"-wal"_s}) {
        QFile file(server.databasePath() + suffix);
        if (file.open(QIODevice::ReadOnly))
            files += file.readAll();
    }
    ASSERT_FALSE(files.isEmpty());
    for (const SeedUser& user : server.users())
        EXPECT_FALSE(files.contains(user.password.toUtf8())) << "a password in clear";
    EXPECT_FALSE(files.contains(token)) << "a session token in clear";
    // The decoded bytes are checked too, so neither the token's text nor its raw form may be
    // stored.
    EXPECT_FALSE(files.contains(QByteArray::fromBase64(token, QByteArray::Base64UrlEncoding)));

    // Two users with the same password get different salts and digests.
    SQLite::Database db(server.databasePath().toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "SELECT COUNT(DISTINCT password_salt), COUNT(DISTINCT password_digest) FROM user");
    ASSERT_TRUE(query.executeStep());
    EXPECT_EQ(query.getColumn(0).getInt(), 2);
    EXPECT_EQ(query.getColumn(1).getInt(), 2);
}

TEST(TimeServiceProgram, RefusesABadSeedOrMissingDataFolder) {
    struct Case {
        const char* what;
        QStringList arguments;
        QByteArray input;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no data folder", {u"--port"_s, u"0"_s}, {}, "--data-dir is required"},
        {"seed without password", {u"--seed"_s, u"-"_s}, R"({"users":[{"email":"a@b.c","name":"A"}]})",
         "bad seed: \"users[0].password\" must be a string."},
        {"seed that is not JSON", {u"--seed"_s, u"-"_s}, "users:", "bad seed: The body is not valid JSON."},
        {"project without name", {u"--seed"_s, u"-"_s},
         R"({"users":[{"email":"a@b.c","password":"p","name":"A","projects":[{"project_code":"X"}]}]})",
         "bad seed: \"users[0].projects[0].name\" must be a string."},
        {"port out of range", {u"--port"_s, u"70000"_s}, {}, "--port must be a number from 0 to 65535"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        QProcess program;
        QStringList arguments = c.arguments;
        // Every case but the first gets a data folder, so each one fails on its own fault and not
        // on the missing folder.
        if (std::string_view(c.what) != "no data folder")
            arguments << u"--data-dir"_s << dir.path();
        program.start(TestServer::programPath(), arguments);
        ASSERT_TRUE(program.waitForStarted());
        // With --seed - the seed comes on standard input; closing the write channel marks its end,
        // and for cases without input the empty write and close change nothing.
        program.write(c.input);
        program.closeWriteChannel();
        ASSERT_TRUE(program.waitForFinished(60000)) << c.what;
        // Every refusal exits with code 2 and writes only to standard error.
        EXPECT_EQ(program.exitCode(), 2) << c.what;
        EXPECT_TRUE(program.readAllStandardError().contains(c.message)) << c.what;
        EXPECT_TRUE(program.readAllStandardOutput().isEmpty()) << c.what;
    }
}
