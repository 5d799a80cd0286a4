#include "wexfield/store/databaserecord.h"
#include "wexfield/store/outbox.h"

#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <chrono>

// The outbox against the same work done with plain SQLiteCpp calls on the same file
// settings (write-ahead log, synchronous NORMAL, foreign keys on): one benchmark runs
// both in turn and reports their rates and the ratio (outbox / raw).
namespace {

using namespace Qt::Literals::StringLiterals;
using Clock = std::chrono::steady_clock;

// This count drives both the data and the rate arithmetic in reportRates.
constexpr int entryCount = 10'000;

// Ids are zero-padded to 12 digits, e.g. i = 42 gives 00000000-0000-4000-8000-000000000042, so
// text order of ids matches numeric order. Stamps are a millisecond apart, all entries are pending
// with 0 attempts, and none has a base version.
QList<wx::PendingMutation> entries() {
    QList<wx::PendingMutation> list;
    const wx::Date start = wx::Date{std::chrono::milliseconds{1'717'400'000'000LL}};
    for (int i = 0; i < entryCount; ++i) {
        const QString id = u"00000000-0000-4000-8000-%1"_s.arg(i, 12, 10, QChar(u'0'));
        list.push_back({id, u"punch"_s, id, u"api/attendance/punch-batch"_s, u"POST"_s,
                        QByteArray(R"({"event_id":")") + id.toUtf8() +
                            R"(","at":1717400000.5,"direction":"in"})",
                        id, std::nullopt, start + std::chrono::milliseconds{i}, 0,
                        wx::PendingMutation::State::pending});
    }
    return list;
}

// A fresh database file with the outbox table, opened by the layer.
struct FreshFile {
    // Declaration order matters: path is built from folder, and manager opens path. Destruction
    // runs in reverse, so the manager closes before the folder is removed.
    QTemporaryDir folder;
    QString path = folder.filePath(u"bench.sqlite"_s);
    wx::DatabaseManager manager{path};
};

SQLite::Database openRaw(const QString& path) {
    // Without OPEN_CREATE the file must already exist, which the FreshFile's manager ensures.
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX);
    db.exec("PRAGMA journal_mode = WAL");
    db.exec("PRAGMA synchronous = NORMAL");
    db.exec("PRAGMA foreign_keys = ON");
    return db;
}

// One transaction per entry, as the outbox does, with one statement prepared once.
void insertRaw(SQLite::Database& db, const QList<wx::PendingMutation>& list) {
    // The statement is prepared once and reset before each rebind. baseVersion is left out of the
    // column list.
    SQLite::Statement insert(
        db, "INSERT INTO pending_mutation (id, entity, entityID, endpoint, method, payload, "
            "idempotencyKey, createdAt, attempts, state) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const auto& m : list) {
        // IMMEDIATE takes the write lock at BEGIN. If a bind or exec throws before commit, the
        // Transaction rolls back when it is destroyed.
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        insert.reset();
        insert.bind(1, m.id.toStdString());
        insert.bind(2, m.entity.toStdString());
        insert.bind(3, m.entityID.toStdString());
        insert.bind(4, m.endpoint.toStdString());
        insert.bind(5, m.method.toStdString());
        // The payload is dereferenced; every entry from entries() has one.
        insert.bind(6, m.payload->constData(), int(m.payload->size()));
        insert.bind(7, m.idempotencyKey.toStdString());
        // The date is stored as text in the layer's own format, so pendingRaw can parse it back
        // the same way.
        insert.bind(8, wx::formatDatabaseDate(m.createdAt).toStdString());
        insert.bind(9, int64_t(m.attempts));
        insert.bind(10, wx::rawText(m.state).toStdString());
        insert.exec();
        transaction.commit();
    }
}

// Selects pending or failed rows ordered by createdAt then id. BM_PendingAgainstRawSelect checks
// that this list equals outbox.pending().
QList<wx::PendingMutation> pendingRaw(SQLite::Database& db) {
    SQLite::Statement select(
        db, "SELECT id, entity, entityID, endpoint, method, payload, idempotencyKey, "
            "baseVersion, createdAt, attempts, state FROM pending_mutation "
            "WHERE state = ? OR state = ? ORDER BY createdAt, id");
    select.bind(1, "pending");
    select.bind(2, "failed");
    const auto text = [&](int i) { return QString::fromUtf8(select.getColumn(i).getText()); };
    QList<wx::PendingMutation> list;
    while (select.executeStep()) {
        wx::PendingMutation m;
        m.id = text(0);
        m.entity = text(1);
        m.entityID = text(2);
        m.endpoint = text(3);
        m.method = text(4);
        // Only payload and baseVersion are read as nullable; every other column is read as text or
        // integer.
        if (!select.isColumnNull(5))
            m.payload = QByteArray(static_cast<const char*>(select.getColumn(5).getBlob()),
                                   select.getColumn(5).getBytes());
        m.idempotencyKey = text(6);
        if (!select.isColumnNull(7))
            m.baseVersion = text(7);
        m.createdAt = *wx::parseDatabaseDate(text(8));
        m.attempts = select.getColumn(9).getInt64();
        m.state = *wx::fromRawText<wx::PendingMutation::State>(text(10));
        list.push_back(std::move(m));
    }
    return list;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Rate is items times runs over seconds, e.g. 10,000 items, 5 runs and 2 s give 25,000 per second.
// outbox_vs_raw is raw seconds over outbox seconds: 1.0 means equal, and 0.5 means the outbox took
// twice as long.
void reportRates(benchmark::State& state, double outboxSeconds, double rawSeconds,
                 double itemsPerRun) {
    const double runs = double(state.iterations());
    state.counters["outbox_per_s"] = itemsPerRun * runs / outboxSeconds;
    state.counters["raw_per_s"] = itemsPerRun * runs / rawSeconds;
    state.counters["outbox_vs_raw"] = rawSeconds / outboxSeconds;
}

// Each iteration uses two fresh files, so neither arm inherits the other's rows. Creating files
// and the outbox stays outside the timed span.
void BM_EnqueueAgainstRawInserts(benchmark::State& state) {
    const auto list = entries();
    double outboxSeconds = 0, rawSeconds = 0;
    for (auto _ : state) {
        {
            // The braces scope each FreshFile, so its connections close and its folder goes before
            // the next arm starts.
            FreshFile file;
            const wx::Outbox outbox(file.manager);
            const auto start = Clock::now();
            for (const auto& m : list)
                outbox.enqueue(m);
            outboxSeconds += seconds(Clock::now() - start);
        }
        {
            FreshFile file;
            SQLite::Database db = openRaw(file.path);
            const auto start = Clock::now();
            insertRaw(db, list);
            rawSeconds += seconds(Clock::now() - start);
        }
    }
    reportRates(state, outboxSeconds, rawSeconds, entryCount);
}
BENCHMARK(BM_EnqueueAgainstRawInserts)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PendingAgainstRawSelect(benchmark::State& state) {
    FreshFile file;
    const wx::Outbox outbox(file.manager);
    const auto list = entries();
    // The file is filled once, outside timing, through the layer's writer. Both reads then scan
    // the same 10,000 rows on every iteration.
    file.manager.writer()->write([&](wx::Database& db) {
        for (const auto& m : list)
            wx::insert(db, m);
    });
    // This is a second connection on the same file, beside the manager's own.
    SQLite::Database raw = openRaw(file.path);
    double outboxSeconds = 0, rawSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        const auto listed = outbox.pending();
        outboxSeconds += seconds(Clock::now() - start);
        start = Clock::now();
        const auto rawListed = pendingRaw(raw);
        rawSeconds += seconds(Clock::now() - start);
        // A size mismatch or any entry that differs fails the run.
        if (listed.size() != entryCount || rawListed != listed)
            state.SkipWithError("the two reads disagree");
    }
    reportRates(state, outboxSeconds, rawSeconds, entryCount);
}
BENCHMARK(BM_PendingAgainstRawSelect)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
