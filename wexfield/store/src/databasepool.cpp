/*
 * Runs database work on one writer connection in write-ahead-log mode and a bounded set of
 * read-only connections to the same file. withWriterConnection hands bodies the writer one thread
 * at a time through an ExclusiveConnection. withReaderConnection takes an idle reader, or opens a
 * new one while openReaders_ is below maxReaders, or else waits on readerReturned_; it gives the
 * reader back after the body, even when the body throws. Readers are reused rather than closed
 * while the pool lives. The writer is opened in the constructor, so a file that cannot use the
 * write-ahead log fails construction.
 */
#include "wexfield/store/databasepool.h"

#include "connection.h"
#include "exclusiveconnection.h"
#include "wexfield/store/databaseerror.h"

#include <QDir>

#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace wx {

namespace {

// How long a connection waits for a lock held by another connection (another process,
// a checkpoint) before SQLite gives up with SQLITE_BUSY.
constexpr int busyTimeoutMilliseconds = 10'000;

// An empty path is rejected; a relative one is joined to the working directory, so "data/app.db"
// run from "/work" opens "/work/data/app.db".
QString absolutePath(const QString& path) {
    if (path.isEmpty())
        throw DatabaseError(SQLITE_CANTOPEN, SQLITE_CANTOPEN,
                            u"unable to open database file: empty path"_s);
    // An absolute path is never read as an SQLite URI ("file:...") or as ":memory:".
    // (QFileInfo would take a path starting with ':' for a Qt resource.)
    return path.startsWith(u'/') ? path : QDir::currentPath() + u'/' + path;
}

Database openWriter(const QString& path) {
    Database db =
        openConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    db.execute(u"PRAGMA busy_timeout = %1"_s.arg(busyTimeoutMilliseconds));
    QString mode;
    db.forEachRow(u"PRAGMA journal_mode = WAL"_s, {}, [&](const Row& row) { mode = row.text(0); });
    if (mode.compare(u"wal"_s, Qt::CaseInsensitive) != 0)
        throw DatabaseError(
            SQLITE_CANTOPEN, SQLITE_CANTOPEN,
            u"write-ahead log not available (journal mode %1): %2"_s.arg(mode, path));
    db.execute(u"PRAGMA synchronous = NORMAL"_s);
    db.execute(u"PRAGMA foreign_keys = ON"_s);
    return db;
}

Database openReader(const QString& path) {
    Database db = openConnection(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    db.execute(u"PRAGMA busy_timeout = %1"_s.arg(busyTimeoutMilliseconds));
    db.execute(u"PRAGMA foreign_keys = ON"_s);
    return db;
}

} // namespace

DatabasePool::DatabasePool(const QString& path)
    : path_(absolutePath(path))
    , writer_(std::make_unique<ExclusiveConnection>(openWriter(path_))) {}

DatabasePool::~DatabasePool() = default;

void DatabasePool::withWriterConnection(const Body& body) {
    writer_->use(body);
}

void DatabasePool::withReaderConnection(const Body& body) {
    std::unique_ptr<Database> reader = takeReader();
    // The destructor returns the reader whether the body returns or throws.
    struct Return {
        DatabasePool& pool;
        std::unique_ptr<Database>& reader;
        ~Return() { pool.returnReader(std::move(reader)); }
    } giveBack{*this, reader};
    body(*reader);
}

std::unique_ptr<Database> DatabasePool::takeReader() {
    std::unique_lock lock(readersMutex_);
    // Waits until a reader is idle or another may be opened under the cap.
    readerReturned_.wait(lock, [&] { return !idleReaders_.empty() || openReaders_ < maxReaders; });
    if (!idleReaders_.empty()) {
        auto reader = std::move(idleReaders_.back());
        idleReaders_.pop_back();
        return reader;
    }
    // The slot is counted before unlocking, so opening, which can be slow, runs outside the lock
    // while other threads still cannot go past maxReaders.
    ++openReaders_;
    lock.unlock();
    try {
        return std::make_unique<Database>(openReader(path_));
    } catch (...) {
        // On failure the slot is freed and one waiter is woken so it can try to open its own
        // reader.
        lock.lock();
        --openReaders_;
        readerReturned_.notify_one();
        throw;
    }
}

void DatabasePool::returnReader(std::unique_ptr<Database> reader) {
    {
        std::lock_guard lock(readersMutex_);
        // The connection stays open, so openReaders_ is unchanged; it now sits idle for the next
        // caller.
        idleReaders_.push_back(std::move(reader));
    }
    readerReturned_.notify_one();
}

} // namespace wx
