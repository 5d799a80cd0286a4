#pragma once

#include "wexfield/store/database.h"

#include <functional>
#include <optional>
#include <type_traits>

namespace wx {

// An open database: a pool of connections on a file, or one connection in memory.
// Writes run one at a time on the writer connection, each in its own transaction;
// reads see the last committed state. Thread-safe; a caller blocks while it waits for
// the connection it needs. Using the same connection again from inside one of its own
// bodies is refused with a DatabaseError (SQLITE_MISUSE) instead of deadlocking.
class DatabaseWriter {
public:
    virtual ~DatabaseWriter() = default;

    // Runs body inside one transaction: commits when it returns, rolls back and rethrows
    // when it throws. Returns what body returns.
    template <class F> std::invoke_result_t<F&, Database&> write(F&& body) {
        return withResult<F>(body, [this](const Body& run) { writeInTransaction(run); });
    }

    // Runs body with read-only access to the database and returns what it returns.
    template <class F> std::invoke_result_t<F&, Database&> read(F&& body) {
        return withResult<F>(body, [this](const Body& run) { readInTransaction(run); });
    }

    // Runs body on the writer connection outside any transaction (for work that must
    // control its own transactions, such as migrations).
    void writeWithoutTransaction(const std::function<void(Database&)>& body) {
        withWriterConnection(body);
    }

protected:
    using Body = std::function<void(Database&)>;
    // Gives body the writer connection, exclusively.
    virtual void withWriterConnection(const Body& body) = 0;
    // Gives body a connection on which it may only read.
    virtual void withReaderConnection(const Body& body) = 0;

private:
    void writeInTransaction(const Body& body);
    void readInTransaction(const Body& body);

    template <class F, class Run>
    static std::invoke_result_t<F&, Database&> withResult(F& body, Run run) {
        using Result = std::invoke_result_t<F&, Database&>;
        if constexpr (std::is_void_v<Result>) {
            run([&](Database& db) { body(db); });
        } else {
            std::optional<Result> result;
            run([&](Database& db) { result.emplace(body(db)); });
            return std::move(*result);
        }
    }
};

} // namespace wx
