/*
 * Tests how a record struct maps to a SQLite table. Sample pairs column names with its members in
 * fields(), TextEnumCases gives Shade its stored text, and defineSample declares the matching
 * columns through TableDefinition. The fixture creates the table in its constructor, writes with
 * wx::insert and wx::save inside writer.write, and reads back with fetchAll ordered by id. Other
 * tests check the SQL that TableDefinition emits and how Condition and Column build filters and
 * orderings. A further test checks that a row which cannot be mapped back raises a DatabaseError
 * with SQLITE_MISMATCH.
 */
#include "storetestsupport.h"

#include "wexfield/store/databaseerror.h"
#include "wexfield/store/databasequeue.h"
#include "wexfield/store/tabledefinition.h"

#include <sqlite3.h>

using namespace storetest;
using wx::DatabaseValue;

namespace {

// Stored as the text given by the TextEnumCases specialisation below, as the typeof test shows
// with "dark" and "light".
enum class Shade { light, dark };

struct Sample {
    QString id;
    std::int64_t count = 0;
    QByteArray bytes;
    std::optional<QString> note;
    std::optional<std::int64_t> rank;
    Shade shade = Shade::light;
    // Written as text with milliseconds, e.g. at(2024, 2, 29, 12, 0, 0, 5) becomes "2024-02-29
    // 12:00:00.005".
    wx::Date when{};

    static constexpr const char* databaseTableName = "sample";
    // Each field pairs a column name with a member pointer, and those names must match the columns
    // that defineSample creates.
    static constexpr auto fields() {
        return std::tuple{wx::field("id", &Sample::id),       wx::field("count", &Sample::count),
                          wx::field("bytes", &Sample::bytes), wx::field("note", &Sample::note),
                          wx::field("rank", &Sample::rank),   wx::field("shade", &Sample::shade),
                          wx::field("when", &Sample::when)};
    }
    // The defaulted equality compares every member and backs the EXPECT_EQ checks on lists of
    // samples. PrintTo lets a failing check print a Sample, with "-" for an absent optional.
    friend bool operator==(const Sample&, const Sample&) = default;
    friend void PrintTo(const Sample& s, std::ostream* out) {
        *out << s.id.toStdString() << " " << s.count << " " << s.bytes.toHex().toStdString() << " "
             << (s.note ? s.note->toStdString() : "-") << " "
             << (s.rank ? std::to_string(*s.rank) : "-") << " " << int(s.shade) << " "
             << wx::formatDatabaseDate(s.when).toStdString();
    }
};

} // namespace

// A specialisation of a wx template, so it sits outside the anonymous namespace. Matching is
// exact: "Dark" is rejected in the mismatch test.
template <> struct wx::TextEnumCases<Shade> {
    static constexpr std::array cases{std::pair{Shade::light, std::string_view("light")},
                                      std::pair{Shade::dark, std::string_view("dark")}};
};

namespace {

void defineSample(wx::TableDefinition& t) {
    t.column(u"id"_s, wx::ColumnType::text).primaryKey();
    // The default is written as "DEFAULT 0" in the expected CREATE TABLE statement.
    t.column(u"count"_s, wx::ColumnType::integer).notNull().defaults(0);
    t.column(u"bytes"_s, wx::ColumnType::blob).notNull();
    t.column(u"note"_s, wx::ColumnType::text);
    // Unique, so a second row with rank 5 is refused, while several rows with no rank are allowed
    // because SQLite does not treat NULLs as equal under UNIQUE.
    t.column(u"rank"_s, wx::ColumnType::integer).unique();
    // indexed() adds a separate CREATE INDEX statement named table_on_column rather than changing
    // the column definition.
    t.column(u"shade"_s, wx::ColumnType::text).notNull().indexed();
    t.column(u"when"_s, wx::ColumnType::datetime).notNull().indexed();
}

class RecordMappingTest : public ::testing::Test {
protected:
    // Runs before each test body, so every test starts from an empty sample table in its own
    // queue.
    RecordMappingTest() {
        writer.write([](wx::Database& db) { wx::createTable(db, u"sample"_s, defineSample); });
    }
    QList<Sample> all() {
        // An empty condition applies no filter, and ordering by id makes the list comparison
        // deterministic.
        return writer.read(
            [](wx::Database& db) { return wx::fetchAll<Sample>(db, {}, {wx::Column("id")}); });
    }
    QList<QList<DatabaseValue>> rows(const QString& sql) {
        return writer.read([&](wx::Database& db) { return db.fetchRows(sql); });
    }
    wx::DatabaseQueue writer;
};

TEST(TableDefinition, WritesItsColumnsConstraintsAndIndexesAsSQL) {
    wx::TableDefinition table(u"sample"_s);
    defineSample(table);
    // The default text is written as a SQL literal with the single quote doubled and the double
    // quotes kept, and the primary key also gets NOT NULL.
    table.column(u"motto"_s, wx::ColumnType::text).defaults(u"it's \"new\""_s);
    EXPECT_EQ(table.statements(),
              (QStringList{u"CREATE TABLE \"sample\" (\"id\" TEXT PRIMARY KEY NOT NULL, "
                           "\"count\" INTEGER NOT NULL DEFAULT 0, \"bytes\" BLOB NOT NULL, "
                           "\"note\" TEXT, \"rank\" INTEGER UNIQUE, \"shade\" TEXT NOT NULL, "
                           "\"when\" DATETIME NOT NULL, \"motto\" TEXT DEFAULT 'it''s \"new\"')"_s,
                           u"CREATE INDEX \"sample_on_shade\" ON \"sample\"(\"shade\")"_s,
                           u"CREATE INDEX \"sample_on_when\" ON \"sample\"(\"when\")"_s}));
    // An embedded double quote is doubled inside the quoted identifier.
    EXPECT_EQ(wx::quotedIdentifier(u"a\"b"_s), u"\"a\"\"b\""_s);
}

TEST_F(RecordMappingTest, StoresEachFieldInItsColumnAndReadsItBack) {
    // full sets every member, with a negative count and bytes holding a NUL. sparse has empty
    // bytes and absent optionals.
    const Sample full{u"a"_s, -7,          QByteArray("\0\1", 2),       u"note"_s,
                      3,      Shade::dark, at(2024, 2, 29, 12, 0, 0, 5)};
    const Sample sparse{u"b"_s,
                        0,
                        QByteArray(),
                        std::nullopt,
                        std::nullopt,
                        Shade::light,
                        at(1999, 1, 1, 0, 0, 0, 0)};
    writer.write([&](wx::Database& db) {
        wx::insert(db, full);
        wx::insert(db, sparse);
    });
    EXPECT_EQ(all(), (QList<Sample>{full, sparse}));
    // typeof shows the storage classes: empty bytes are still a blob rather than NULL, an absent
    // rank is null, the enum is text and the date is text with milliseconds.
    EXPECT_EQ(
        rows(
            u"SELECT typeof(count), typeof(bytes), typeof(rank), shade, \"when\" FROM sample ORDER BY id"_s),
        (QList<QList<DatabaseValue>>{
            {u"integer"_s, u"blob"_s, u"integer"_s, u"dark"_s, u"2024-02-29 12:00:00.005"_s},
            {u"integer"_s, u"blob"_s, u"null"_s, u"light"_s, u"1999-01-01 00:00:00.000"_s}}));
}

TEST_F(RecordMappingTest, InsertRefusesADuplicateKey) {
    const Sample first{u"a"_s, 1, {}, {}, 5, Shade::light, {}};
    writer.write([&](wx::Database& db) { wx::insert(db, first); });
    // The first duplicate collides on id "a" and the second on rank 5. Both writes throw and leave
    // only the first row.
    for (const Sample& duplicate : {Sample{u"a"_s, 2, {}, {}, {}, Shade::dark, {}},
                                    Sample{u"b"_s, 2, {}, {}, 5, Shade::dark, {}}})
        EXPECT_THROW(writer.write([&](wx::Database& db) { wx::insert(db, duplicate); }),
                     wx::DatabaseError);
    EXPECT_EQ(all(), QList<Sample>{first});
}

TEST_F(RecordMappingTest, SaveUpdatesTheRowWithTheSameKeyOrInsertsOne) {
    const Sample first{u"a"_s, 1, "x", u"n"_s, 1, Shade::light, at(2024, 1, 1, 0, 0, 0, 0)};
    const Sample changed{
        u"a"_s, 2, "y", std::nullopt, std::nullopt, Shade::dark, at(2024, 1, 2, 0, 0, 0, 0)};
    const Sample other{u"b"_s, 3, "z", std::nullopt, 2, Shade::light, at(2024, 1, 3, 0, 0, 0, 0)};
    writer.write([&](wx::Database& db) {
        wx::save(db, first);
        wx::save(db, changed); // every column, absent optionals made NULL
        wx::save(db, other);
    });
    // Saving changed replaced the row with id "a" in place, and other, with a new id, was
    // inserted.
    EXPECT_EQ(all(), (QList<Sample>{changed, other}));
}

TEST_F(RecordMappingTest, FetchesTheRowsMatchingAConditionInOrder) {
    const QList<Sample> samples = {
        {u"a"_s, 1, {}, {}, {}, Shade::dark, at(2024, 1, 3, 0, 0, 0, 0)},
        {u"b"_s, 2, {}, {}, {}, Shade::light, at(2024, 1, 1, 0, 0, 0, 0)},
        {u"c"_s, 3, {}, {}, {}, Shade::dark, at(2024, 1, 1, 0, 0, 0, 0)},
        {u"d"_s, 4, {}, {}, {}, Shade::light, at(2024, 1, 2, 0, 0, 0, 0)},
    };
    writer.write([&](wx::Database& db) {
        for (const auto& s : samples)
            wx::insert(db, s);
    });
    const auto ids = [&](const wx::Condition& filter, const QList<wx::Column>& order) {
        QStringList list;
        for (const auto& s :
             writer.read([&](wx::Database& db) { return wx::fetchAll<Sample>(db, filter, order); }))
            list.push_back(s.id);
        return list;
    };
    const wx::Column shade("shade"), id("id"), count("count"), when("when");
    // Comparing with an enum value matches against its stored text.
    EXPECT_EQ(ids(shade == Shade::dark, {id}), (QStringList{u"a"_s, u"c"_s}));
    // Sorted by when, then id: c (Jan 1), d (Jan 2), a (Jan 3). b is excluded by the filter.
    EXPECT_EQ(ids(count == 1 || count == 4 || id == u"c"_s, {when, id}),
              (QStringList{u"c"_s, u"d"_s, u"a"_s}));
    // The value is compared as text, so the quote and comment marks match no id and change nothing
    // in the query.
    EXPECT_EQ(ids(id == u"' OR 1 = 1 --"_s, {}), QStringList{});
    // b and c share Jan 1, so id breaks the tie, giving b, c, d, a.
    EXPECT_EQ(ids({}, {when, id}), (QStringList{u"b"_s, u"c"_s, u"d"_s, u"a"_s}));
}

TEST(RecordMapping, FailsToFetchARowThatDoesNotMapBack) {
    // Untyped columns without constraints keep whatever is written, as a damaged or
    // foreign file could hold it.
    const QString good = u"'a', 1, x'00', 'n', 1, 'dark', '2024-01-01 00:00:00.000'"_s;
    // Each case changes one value of the good row to something its member type cannot take.
    const std::vector<std::pair<const char*, QString>> cases = {
        {"unknown enumeration text", u"'a', 1, x'00', 'n', 1, 'Dark', '2024-01-01 00:00:00.000'"_s},
        {"date without its pattern", u"'a', 1, x'00', 'n', 1, 'dark', '2024-01-01T00:00:00Z'"_s},
        {"text for a number", u"'a', 'many', x'00', 'n', 1, 'dark', '2024-01-01 00:00:00.000'"_s},
        {"number for a text", u"'a', 1, x'00', 12, 1, 'dark', '2024-01-01 00:00:00.000'"_s},
        {"text for bytes", u"'a', 1, 'x', 'n', 1, 'dark', '2024-01-01 00:00:00.000'"_s},
        {"NULL for a required text",
         u"NULL, 1, x'00', 'n', 1, 'dark', '2024-01-01 00:00:00.000'"_s},
    };
    for (const auto& [name, values] : cases) {
        wx::DatabaseQueue writer;
        const auto fetch = [&] {
            return writer.read([](wx::Database& db) { return wx::fetchAll<Sample>(db); });
        };
        writer.write([&](wx::Database& db) {
            // Columns without types or constraints, so SQLite stores whatever each case inserts.
            db.execute(u"CREATE TABLE sample (id, count, bytes, note, rank, shade, \"when\")"_s);
            db.execute(u"INSERT INTO sample VALUES (%1)"_s.arg(good));
        });
        // The good row maps, so any later failure comes from the bad row alone.
        ASSERT_EQ(fetch().size(), 1) << name;
        writer.write(
            [&](wx::Database& db) { db.execute(u"INSERT INTO sample VALUES (%1)"_s.arg(values)); });
        try {
            fetch();
            ADD_FAILURE() << name << ": no error";
        } catch (const wx::DatabaseError& error) {
            // Every case, including an integer for optional text, must fail with SQLITE_MISMATCH
            // rather than be converted.
            EXPECT_EQ(error.resultCode(), SQLITE_MISMATCH) << name;
        }
    }
}

} // namespace
