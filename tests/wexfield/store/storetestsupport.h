#pragma once

#include "wexfield/store/databasemanager.h"
#include "wexfield/store/databaserecord.h"
#include "wexfield/store/pendingmutation.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace storetest {

using namespace Qt::Literals::StringLiterals;

inline wx::Date at(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms) {
    using namespace std::chrono;
    return wx::Date{sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} +
                    milliseconds{ms}};
}

// An outbox entry as the app queues it, with a key derived from its id.
inline wx::PendingMutation
mutation(const QString& id, wx::Date createdAt = at(2024, 5, 6, 7, 8, 9, 123),
         wx::PendingMutation::State state = wx::PendingMutation::State::pending,
         std::int64_t attempts = 0) {
    return {id,
            u"punch"_s,
            u"event-"_s + id,
            u"api/attendance/punch-batch"_s,
            u"POST"_s,
            QByteArray("{\"id\":\"") + id.toUtf8() + "\"}",
            u"key-"_s + id,
            std::nullopt,
            createdAt,
            attempts,
            state};
}

// Every row of the outbox table, whatever its state, by id.
inline QList<wx::PendingMutation> allRows(const wx::DatabaseManager& manager) {
    return manager.writer()->read([](wx::Database& db) {
        return wx::fetchAll<wx::PendingMutation>(db, {}, {wx::Column("id")});
    });
}

// One way to open a database, for tests that must hold on both kinds.
struct DatabaseKind {
    const char* name;
    std::function<wx::DatabaseManager(const QString& folder)> open;
};

inline const DatabaseKind inMemory{"InMemory",
                                   [](const QString&) { return wx::DatabaseManager::inMemory(); }};
inline const DatabaseKind onFile{
    "File", [](const QString& folder) { return wx::DatabaseManager(folder + u"/store.sqlite"_s); }};

inline void PrintTo(const DatabaseKind& kind, std::ostream* out) { *out << kind.name; }

inline std::string kindName(const ::testing::TestParamInfo<DatabaseKind>& info) {
    return info.param.name;
}

// A fixture with one manager of the parameter's kind in a fresh folder.
class EachDatabaseKind : public ::testing::TestWithParam<DatabaseKind> {
protected:
    QTemporaryDir folder;
    wx::DatabaseManager manager = GetParam().open(folder.path());
};

} // namespace storetest
