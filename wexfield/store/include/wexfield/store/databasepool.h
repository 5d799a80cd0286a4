#pragma once

#include "wexfield/store/databasewriter.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace wx {

class ExclusiveConnection;

// A database file shared by one writer connection and up to maxReaders reader
// connections, in write-ahead-log mode with synchronous NORMAL and foreign keys on.
// Reads run beside a write and see the last commit.
class DatabasePool final : public DatabaseWriter {
public:
    static constexpr int maxReaders = 4;

    // Opens or creates the file (its folder must exist). Throws DatabaseError when the
    // file cannot be opened for writing or is not a database; nothing is created then.
    explicit DatabasePool(const QString& path);
    ~DatabasePool() override;

    const QString& path() const { return path_; }

protected:
    void withWriterConnection(const Body& body) override;
    void withReaderConnection(const Body& body) override;

private:
    std::unique_ptr<Database> takeReader();
    void returnReader(std::unique_ptr<Database> reader);

    QString path_;
    std::unique_ptr<ExclusiveConnection> writer_;
    std::mutex readersMutex_;
    std::condition_variable readerReturned_;
    std::vector<std::unique_ptr<Database>> idleReaders_;
    int openReaders_ = 0;
};

} // namespace wx
