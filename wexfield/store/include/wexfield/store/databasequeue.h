#pragma once

#include "wexfield/store/databasewriter.h"

#include <memory>

namespace wx {

class ExclusiveConnection;

// A new private in-memory database on one connection, with foreign keys on. Reads and
// writes take turns on that connection; a read runs with the connection set query-only.
class DatabaseQueue final : public DatabaseWriter {
public:
    DatabaseQueue();
    ~DatabaseQueue() override;

protected:
    void withWriterConnection(const Body& body) override;
    void withReaderConnection(const Body& body) override;

private:
    std::unique_ptr<ExclusiveConnection> connection_;
};

} // namespace wx
