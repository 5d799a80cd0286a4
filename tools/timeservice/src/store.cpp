#include "store.h"

#include "utf8text.h"

#include <SQLiteCpp/Statement.h>

#include <cmath>
#include <concepts>
#include <cstdint>

namespace timeservice {

namespace {

// IF NOT EXISTS lets the schema run on every open; existing tables are left unaltered.
constexpr const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS user (
    id INTEGER PRIMARY KEY,
    email_key TEXT NOT NULL UNIQUE,
    email TEXT NOT NULL,
    name TEXT NOT NULL,
    org TEXT NOT NULL,
    role TEXT NOT NULL,
    is_manager INTEGER NOT NULL,
    password_salt BLOB NOT NULL,
    password_digest BLOB NOT NULL,
    password_iterations INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS project (
    id INTEGER PRIMARY KEY,
    project_key TEXT NOT NULL UNIQUE,
    project_code TEXT,
    name TEXT NOT NULL,
    status TEXT
);
CREATE TABLE IF NOT EXISTS user_project (
    user_id INTEGER NOT NULL REFERENCES user(id),
    project_id INTEGER NOT NULL REFERENCES project(id),
    position INTEGER NOT NULL,
    PRIMARY KEY (user_id, project_id)
);
CREATE TABLE IF NOT EXISTS session (
    token_digest BLOB PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES user(id),
    expires_at REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS punch (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES user(id),
    work_date TEXT NOT NULL,
    clock_in REAL NOT NULL,
    clock_out REAL,
    total_minutes INTEGER,
    status TEXT NOT NULL,
    project_id INTEGER REFERENCES project(id),
    task TEXT
);
CREATE INDEX IF NOT EXISTS punch_on_user_id ON punch(user_id, work_date);
-- A user's open punch and the end of their latest session, found without reading all
-- their punches: a batch of punches costs in proportion to its size.
CREATE INDEX IF NOT EXISTS punch_open_by_user ON punch(user_id, id) WHERE status = 'open';
CREATE INDEX IF NOT EXISTS punch_session_end_by_user ON punch(user_id, COALESCE(clock_out, clock_in));
CREATE TABLE IF NOT EXISTS applied_event (
    user_id INTEGER NOT NULL REFERENCES user(id),
    event_id TEXT NOT NULL,
    punch_id INTEGER NOT NULL REFERENCES punch(id),
    PRIMARY KEY (user_id, event_id)
);
CREATE TABLE IF NOT EXISTS idempotent_answer (
    user_id INTEGER NOT NULL REFERENCES user(id),
    idempotency_key TEXT NOT NULL,
    request_digest BLOB NOT NULL,
    status INTEGER NOT NULL,
    body BLOB NOT NULL,
    PRIMARY KEY (user_id, idempotency_key)
);
)sql";

std::string text(const QString& value) { return value.toStdString(); }

// One overload per kind of value the tables hold; bindAll() binds a statement's placeholders in
// order. SQLiteCpp's own variadic bind cannot take a blob, which needs its length as well.
void bindValue(SQLite::Statement& statement, int index, const QString& value) {
    statement.bind(index, text(value));
}

// An empty optional binds SQL NULL.
void bindValue(SQLite::Statement& statement, int index, const std::optional<QString>& value) {
    if (value)
        bindValue(statement, index, *value);
    else
        statement.bind(index);
}

void bindValue(SQLite::Statement& statement, int index, const QByteArray& value) {
    // The length is passed so that bytes after a zero byte are bound too.
    statement.bind(index, value.constData(), int(value.size()));
}

void bindValue(SQLite::Statement& statement, int index, double value) { statement.bind(index, value); }

// Every integral type, bool included, is bound as a 64-bit integer.
template <std::integral Integer>
void bindValue(SQLite::Statement& statement, int index, Integer value) {
    statement.bind(index, std::int64_t(value));
}

template <typename... Values>
void bindAll(SQLite::Statement& statement, const Values&... values) {
    // Placeholders count from 1, hence the pre-increment; a comma fold evaluates left to right, so
    // the values bind in argument order.
    int index = 0;
    (bindValue(statement, ++index, values), ...);
}

QString readText(const SQLite::Column& column) { return textFromUtf8(column.getString()); }

std::optional<QString> readOptionalText(const SQLite::Column& column) {
    if (column.isNull())
        return std::nullopt;
    return readText(column);
}

std::optional<std::int64_t> readOptionalInteger(const SQLite::Column& column) {
    if (column.isNull())
        return std::nullopt;
    return column.getInt64();
}

QByteArray readBlob(const SQLite::Column& column) {
    // getBytes gives the length, so embedded zero bytes survive.
    return QByteArray(static_cast<const char*>(column.getBlob()), column.getBytes());
}

// Emails match without regard to case; a project is one per code, or per name when it
// has none.
QString emailKey(const QString& email) { return email.toCaseFolded(); }
// Example: code "OPS" gives "code:OPS", and no code with name "Operations" gives
// "name:Operations"; the prefix keeps a code from matching a name with the same text.
QString projectKey(const SeedProject& project) {
    return project.projectCode ? QStringLiteral("code:") + *project.projectCode : QStringLiteral("name:") + project.name;
}

// readPunch reads columns by index, so this order must match it.
constexpr const char* punchColumns = "id, work_date, clock_in, clock_out, total_minutes, status, project_id, task";

Punch readPunch(SQLite::Statement& row) {
    Punch punch;
    punch.id = row.getColumn(0).getInt64();
    punch.workDate = readText(row.getColumn(1));
    punch.clockIn = row.getColumn(2).getDouble();
    if (!row.getColumn(3).isNull())
        punch.clockOut = row.getColumn(3).getDouble();
    punch.totalMinutes = readOptionalInteger(row.getColumn(4));
    punch.status = readText(row.getColumn(5));
    punch.projectId = readOptionalInteger(row.getColumn(6));
    punch.task = readOptionalText(row.getColumn(7));
    return punch;
}

std::optional<Punch> firstPunch(SQLite::Statement& query) {
    if (!query.executeStep())
        return std::nullopt;
    return readPunch(query);
}

std::string punchQuery(const char* rest) { return std::string("SELECT ") + punchColumns + " FROM punch " + rest; }

} // namespace

// The busy timeout waits up to 5000 ms for a lock held by another connection before a statement
// fails.
Store::Store(const QString& path) : db_(text(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE) {
    db_.exec("PRAGMA journal_mode = WAL");
    db_.exec("PRAGMA synchronous = NORMAL");
    // SQLite applies foreign_keys per connection, so it is set on each open.
    db_.exec("PRAGMA foreign_keys = ON");
    db_.setBusyTimeout(5000);
    db_.exec(schema);
}

std::int64_t Store::saveUser(const SeedUser& user, const PasswordHash& password) {
    SQLite::Statement upsert(db_, R"sql(
        INSERT INTO user (email_key, email, name, org, role, is_manager, password_salt, password_digest,
                          password_iterations)
        VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)
        ON CONFLICT (email_key) DO UPDATE SET email = excluded.email, name = excluded.name, org = excluded.org,
            role = excluded.role, is_manager = excluded.is_manager, password_salt = excluded.password_salt,
            password_digest = excluded.password_digest, password_iterations = excluded.password_iterations
        RETURNING id)sql");
    bindAll(upsert, emailKey(user.email), user.email, user.name, user.org, user.role,
            user.isManager ? 1 : 0, password.salt, password.digest, password.iterations);
    // RETURNING gives the row's id whether the row was inserted or updated.
    upsert.executeStep();
    return upsert.getColumn(0).getInt64();
}

std::int64_t Store::saveProject(const SeedProject& project) {
    SQLite::Statement upsert(db_, R"sql(
        INSERT INTO project (project_key, project_code, name, status) VALUES (?, ?, ?, ?)
        ON CONFLICT (project_key) DO UPDATE SET name = excluded.name, status = excluded.status
        RETURNING id)sql");
    bindAll(upsert, projectKey(project), project.projectCode, project.name, project.status);
    upsert.executeStep();
    return upsert.getColumn(0).getInt64();
}

void Store::assignProject(std::int64_t userId, std::int64_t projectId, int position) {
    // Assigning again only moves the project to its new position.
    SQLite::Statement upsert(db_, R"sql(
        INSERT INTO user_project (user_id, project_id, position) VALUES (?, ?, ?)
        ON CONFLICT (user_id, project_id) DO UPDATE SET position = excluded.position)sql");
    bindAll(upsert, userId, projectId, position);
    upsert.exec();
}

std::optional<UserCredentials> Store::credentials(const QString& email) {
    SQLite::Statement query(db_, R"sql(
        SELECT id, email, name, org, role, is_manager, password_salt, password_digest, password_iterations
        FROM user WHERE email_key = ?)sql");
    bindAll(query, emailKey(email));
    if (!query.executeStep())
        return std::nullopt;
    UserCredentials found;
    found.user = {query.getColumn(0).getInt64(), readText(query.getColumn(1)), readText(query.getColumn(2)),
                  readText(query.getColumn(3)), readText(query.getColumn(4)), query.getColumn(5).getInt() != 0};
    // Salt, digest and iteration count are read per user, in PasswordHash's field order.
    found.password = {readBlob(query.getColumn(6)), readBlob(query.getColumn(7)), query.getColumn(8).getInt()};
    return found;
}

void Store::addSession(const QByteArray& tokenDigest, std::int64_t userId, double expiresAt) {
    // token_digest is the primary key, so a repeated digest fails the insert.
    SQLite::Statement insert(db_, "INSERT INTO session (token_digest, user_id, expires_at) VALUES (?, ?, ?)");
    bindAll(insert, tokenDigest, userId, expiresAt);
    insert.exec();
}

std::optional<User> Store::sessionUser(const QByteArray& tokenDigest, double now) {
    SQLite::Statement query(db_, R"sql(
        SELECT user.id, email, name, org, role, is_manager FROM session JOIN user ON user.id = session.user_id
        WHERE token_digest = ? AND expires_at > ?)sql");
    bindAll(query, tokenDigest, now);
    if (!query.executeStep())
        return std::nullopt;
    return User{query.getColumn(0).getInt64(), readText(query.getColumn(1)), readText(query.getColumn(2)),
                readText(query.getColumn(3)), readText(query.getColumn(4)), query.getColumn(5).getInt() != 0};
}

void Store::removeSession(const QByteArray& tokenDigest) {
    SQLite::Statement remove(db_, "DELETE FROM session WHERE token_digest = ?");
    bindAll(remove, tokenDigest);
    remove.exec();
}

QList<Project> Store::projects(std::int64_t userId) {
    SQLite::Statement query(db_, R"sql(
        SELECT project.id, project_code, name, status FROM user_project
        JOIN project ON project.id = user_project.project_id
        WHERE user_id = ? ORDER BY position, project.id)sql");
    bindAll(query, userId);
    QList<Project> projects;
    while (query.executeStep())
        projects.append({query.getColumn(0).getInt64(), readOptionalText(query.getColumn(1)),
                         readText(query.getColumn(2)), readOptionalText(query.getColumn(3))});
    return projects;
}

bool Store::hasProject(std::int64_t userId, std::int64_t projectId) {
    SQLite::Statement query(db_, "SELECT 1 FROM user_project WHERE user_id = ? AND project_id = ?");
    bindAll(query, userId, projectId);
    return query.executeStep();
}

std::optional<Punch> Store::openPunch(std::int64_t userId) {
    // The partial index punch_open_by_user serves this; if more than one punch is open, the newest
    // id is returned.
    SQLite::Statement query(db_, punchQuery("WHERE user_id = ? AND status = 'open' ORDER BY id DESC LIMIT 1"));
    bindAll(query, userId);
    return firstPunch(query);
}

std::optional<Punch> Store::latestPunch(std::int64_t userId, const QString& workDate) {
    // Ties on clock_in go to the higher id.
    SQLite::Statement query(db_, punchQuery("WHERE user_id = ? AND work_date = ? ORDER BY clock_in DESC, id DESC LIMIT 1"));
    bindAll(query, userId, workDate);
    return firstPunch(query);
}

std::int64_t Store::closedMinutes(std::int64_t userId, const QString& workDate) {
    SQLite::Statement query(db_, R"sql(
        SELECT COALESCE(SUM(total_minutes), 0) FROM punch
        WHERE user_id = ? AND work_date = ? AND status = 'closed')sql");
    bindAll(query, userId, workDate);
    query.executeStep();
    return query.getColumn(0).getInt64();
}

std::int64_t Store::sessionCount(std::int64_t userId, const QString& workDate) {
    SQLite::Statement query(db_, "SELECT COUNT(*) FROM punch WHERE user_id = ? AND work_date = ?");
    bindAll(query, userId, workDate);
    query.executeStep();
    return query.getColumn(0).getInt64();
}

Punch Store::openNewPunch(std::int64_t userId, const QString& workDate, double clockIn, std::int64_t projectId,
                          const QString& task) {
    SQLite::Statement insert(db_, R"sql(
        INSERT INTO punch (user_id, work_date, clock_in, status, project_id, task)
        VALUES (?, ?, ?, 'open', ?, ?))sql");
    bindAll(insert, userId, workDate, clockIn, projectId, task);
    insert.exec();
    // The row is read back, so the record carries the id and status the database assigned.
    return punch(db_.getLastInsertRowid());
}

Punch Store::closePunch(const Punch& open, double clockOut) {
    // Whole minutes, floored. Example: 1000 to 1119 seconds is 1.98, giving 1.
    const auto minutes = static_cast<std::int64_t>(std::floor((clockOut - open.clockIn) / 60.0));
    SQLite::Statement update(db_, "UPDATE punch SET clock_out = ?, total_minutes = ?, status = 'closed' WHERE id = ?");
    bindAll(update, clockOut, minutes, open.id);
    update.exec();
    return punch(open.id);
}

std::optional<double> Store::latestSessionEnd(std::int64_t userId) {
    // For each punch this takes its clock_out, or its clock_in while it is open, and returns the
    // latest; it is NULL when the user has no punches.
    SQLite::Statement query(db_, "SELECT MAX(COALESCE(clock_out, clock_in)) FROM punch WHERE user_id = ?");
    bindAll(query, userId);
    query.executeStep();
    if (query.getColumn(0).isNull())
        return std::nullopt;
    return query.getColumn(0).getDouble();
}

// The row is read without checking executeStep; callers here pass an id they have just inserted or
// updated.
Punch Store::punch(std::int64_t id) {
    SQLite::Statement query(db_, punchQuery("WHERE id = ?"));
    bindAll(query, id);
    query.executeStep();
    return readPunch(query);
}

std::optional<std::int64_t> Store::appliedEventPunch(std::int64_t userId, const QString& eventId) {
    SQLite::Statement query(db_, "SELECT punch_id FROM applied_event WHERE user_id = ? AND event_id = ?");
    bindAll(query, userId, eventId);
    if (!query.executeStep())
        return std::nullopt;
    return query.getColumn(0).getInt64();
}

void Store::recordAppliedEvent(std::int64_t userId, const QString& eventId, std::int64_t punchId) {
    // The (user_id, event_id) key makes a second record for the same event fail.
    SQLite::Statement insert(db_, "INSERT INTO applied_event (user_id, event_id, punch_id) VALUES (?, ?, ?)");
    bindAll(insert, userId, eventId, punchId);
    insert.exec();
}

std::optional<StoredAnswer> Store::storedAnswer(std::int64_t userId, const QString& key) {
    SQLite::Statement query(db_, R"sql(
        SELECT request_digest, status, body FROM idempotent_answer WHERE user_id = ? AND idempotency_key = ?)sql");
    bindAll(query, userId, key);
    if (!query.executeStep())
        return std::nullopt;
    return StoredAnswer{readBlob(query.getColumn(0)), query.getColumn(1).getInt(), readBlob(query.getColumn(2))};
}

void Store::storeAnswer(std::int64_t userId, const QString& key, const StoredAnswer& answer) {
    // A plain INSERT: answerOnce stores an answer only after finding none under the key.
    SQLite::Statement insert(db_, R"sql(
        INSERT INTO idempotent_answer (user_id, idempotency_key, request_digest, status, body)
        VALUES (?, ?, ?, ?, ?))sql");
    bindAll(insert, userId, key, answer.requestDigest, answer.status, answer.body);
    insert.exec();
}

} // namespace timeservice
