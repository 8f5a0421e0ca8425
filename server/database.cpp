/*
 * Keeps a bounded pool of connections to SQLite or PostgreSQL and brings the schema up to date
 * before the pool is handed out. open() picks the dialect from the target's prefix, migrates on
 * the first connection and puts that one into the idle list. acquire() then lends connections as
 * leases, and a lease's destructor returns its connection through giveBack(). idle_ and open_ are
 * shared between threads and guarded by mutex_; open_ counts lent, idle and still connecting ones
 * together. transaction() stands apart from the pool and works on whichever connection it is
 * given.
 */
#include "server/database.hpp"

#include <charconv>

namespace server::db {

bool Row::isNull(std::size_t column) const {
    return std::holds_alternative<std::monostate>(values.at(column));
}

int64_t Row::integer(std::size_t column) const {
    const Value& v = values.at(column);
    if (const auto* n = std::get_if<int64_t>(&v)) return *n;
    if (const auto* s = std::get_if<std::string>(&v)) {
        int64_t out = 0;
        // Text that does not start with a number leaves out at 0, and trailing characters are
        // ignored: "42" gives 42.
        std::from_chars(s->data(), s->data() + s->size(), out);
        return out;
    }
    return 0;
}

std::string Row::text(std::size_t column) const {
    const Value& v = values.at(column);
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* n = std::get_if<int64_t>(&v)) return std::to_string(*n);
    return {};
}

bool isPostgresUrl(const std::string& target) {
    return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

std::string redactUrl(const std::string& url) {
    if (!isPostgresUrl(url)) return url;
    const std::size_t scheme = url.find("://") + 3;
    const std::size_t at = url.find('@', scheme);
    // Without an "@" there is no user part, so a colon further on belongs to the host's port and
    // must stay.
    if (at == std::string::npos) return url;
    const std::size_t colon = url.find(':', scheme);
    // A colon past the "@" is the port's too. After the scheme, app:word@db:5432 becomes
    // app:***@db:5432, while app@db:5432 is left as it is.
    if (colon == std::string::npos || colon > at) return url;
    return url.substr(0, colon + 1) + "***" + url.substr(at);
}

std::unique_ptr<Database> Database::open(const std::string& target, const OpenOptions& options) {
    std::unique_ptr<Database> db(new Database());
    db->target_ = target;
    db->options_ = options;
    db->dialect_ = isPostgresUrl(target) ? Dialect::postgresql : Dialect::sqlite;
    db->description_ =
        (db->dialect_ == Dialect::postgresql ? "PostgreSQL " : "SQLite ") + redactUrl(target);
    // The connection is migrated before it enters the pool, so no lease can meet an old schema; an
    // exception here destroys the half-built pool and reaches the caller.
    auto first = db->connect();
    db->schemaVersion_ = migrate(*first);
    db->giveBack(std::move(first));
    return db;
}

Database::~Database() = default;

std::unique_ptr<Connection> Database::connect() {
    std::unique_ptr<Connection> c = dialect_ == Dialect::postgresql
                                        ? openPostgres(target_)
                                        : openSqlite(target_, options_, writers_);
    std::lock_guard lock(mutex_);
    ++open_;
    return c;
}

void Database::giveBack(std::unique_ptr<Connection> c) {
    std::lock_guard lock(mutex_);
    if (c->healthy()) {
        idle_.push_back(std::move(c));
    } else {
        --open_;  // a broken connection is dropped; the next lease opens a new one
    }
    // Either branch lets one waiter go on: it finds an idle connection, or room below
    // maxConnections to open one.
    returned_.notify_one();
}

Database::Lease::~Lease() {
    // A moved-from lease keeps its db_ pointer but has an empty c_, so the test on c_ stops a
    // connection from being returned twice.
    if (db_ && c_) db_->giveBack(std::move(c_));
}

Database::Lease Database::acquire() {
    {
        std::unique_lock lock(mutex_);
        returned_.wait(lock, [this] { return !idle_.empty() || open_ < options_.maxConnections; });
        if (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(c));
        }
        ++open_;  // reserve the slot while connecting outside the lock
    }
    try {
        auto c = dialect_ == Dialect::postgresql ? openPostgres(target_)
                                                 : openSqlite(target_, options_, writers_);
        return Lease(*this, std::move(c));
    } catch (...) {
        // The reserved slot is released, or each failed connect would shrink the pool for good; a
        // waiter is woken to try in its place.
        std::lock_guard lock(mutex_);
        --open_;
        returned_.notify_one();
        throw;
    }
}

// Since work may run up to five times, it must set its captured results afresh on each run and
// have no lasting effects outside the database. begin and commit are inside the try too, so a busy
// lock or a conflict found at commit also leads to another run.
void transaction(Connection& c, bool write, const std::function<void()>& work) {
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        try {
            c.begin(write);
            work();
            c.commit();
            return;
        } catch (const Error& e) {
            c.rollback();
            if (!e.retry() || attempt == kAttempts) throw;
        } catch (...) {
            c.rollback();
            throw;
        }
    }
}

namespace {

struct Migration {
    int version;
    const char* text;
};

// Each step runs once, in order, inside the start-up transaction. {{ID}} is the dialect's
// generated primary key.
constexpr Migration kMigrations[] = {
    {1, R"SQL(
CREATE TABLE players (
    id {{ID}},
    fbuid TEXT NOT NULL UNIQUE,
    first_name TEXT NOT NULL,
    last_name TEXT NOT NULL,
    num_coins BIGINT NOT NULL,
    num_plays BIGINT NOT NULL,
    total_plays BIGINT NOT NULL,
    play_timestamp BIGINT NOT NULL,
    infinite_plays INTEGER NOT NULL,
    ads_removed INTEGER NOT NULL,
    has_rated INTEGER NOT NULL,
    liked_us INTEGER NOT NULL,
    liked_game INTEGER NOT NULL,
    connect_rewarded INTEGER NOT NULL,
    last_install_reward BIGINT NOT NULL,
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL
);
CREATE TABLE friends (
    player_id BIGINT NOT NULL REFERENCES players (id),
    friend_fbuid TEXT NOT NULL,
    PRIMARY KEY (player_id, friend_fbuid)
);
CREATE TABLE scores (
    player_id BIGINT NOT NULL REFERENCES players (id),
    week BIGINT NOT NULL,
    high_score BIGINT NOT NULL,
    high_score_time BIGINT NOT NULL,
    PRIMARY KEY (player_id, week)
);
CREATE TABLE sessions (
    token_hash TEXT PRIMARY KEY,
    api_key TEXT NOT NULL,
    player_id BIGINT REFERENCES players (id),
    access_hash TEXT,
    created_at BIGINT NOT NULL,
    last_seen BIGINT NOT NULL
);
CREATE INDEX sessions_last_seen ON sessions (last_seen);
CREATE TABLE salts (
    scope TEXT NOT NULL,
    salt BIGINT NOT NULL,
    seen_at BIGINT NOT NULL,
    PRIMARY KEY (scope, salt)
);
CREATE INDEX salts_seen_at ON salts (seen_at);
)SQL"},
    // Friendships are read from the friend's side too (the weekly table).
    {2, R"SQL(
CREATE INDEX friends_by_friend ON friends (friend_fbuid);
)SQL"},
};

constexpr Sql kCreateVersion{"create_version",
                             "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"};
constexpr Sql kReadVersion{"read_version", "SELECT version FROM schema_version"};
constexpr Sql kInsertVersion{"insert_version", "INSERT INTO schema_version (version) VALUES ($1)"};
constexpr Sql kUpdateVersion{"update_version", "UPDATE schema_version SET version = $1"};
// Held until the transaction ends, by commit or rollback, so no unlock is needed. It excludes only
// sessions that ask for the same number.
constexpr Sql kMigrationLock{"migration_lock", "SELECT pg_advisory_xact_lock(7243901)"};

std::string withDialect(std::string text, Dialect dialect) {
    const std::string id = dialect == Dialect::sqlite
                               ? "INTEGER PRIMARY KEY"
                               : "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
    for (std::size_t at; (at = text.find("{{ID}}")) != std::string::npos;) text.replace(at, 6, id);
    return text;
}

}  // namespace

int migrate(Connection& c) {
    int version = 0;
    transaction(c, true, [&] {
        // Several servers may start at once on one PostgreSQL: one migrates, the others wait
        // and then find the work done. SQLite's write lock does the same.
        if (c.dialect() == Dialect::postgresql) c.run(kMigrationLock);
        c.run(kCreateVersion);
        Rows rows = c.run(kReadVersion);
        const bool fresh = rows.empty();
        version = fresh ? 0 : static_cast<int>(rows.front().integer(0));
        // Relies on kMigrations being in ascending order, so that the last entry is the newest.
        const int latest = kMigrations[std::size(kMigrations) - 1].version;
        // Refused before any step runs; false as the retry flag makes transaction() rethrow at
        // once.
        if (version > latest) {
            throw Error("the database's schema (version " + std::to_string(version) +
                            ") is newer than this server (version " + std::to_string(latest) + ")",
                        false);
        }
        for (const Migration& m : kMigrations) {
            // A database at version 1 skips step 1 and runs only step 2; one at 0 runs both.
            if (m.version <= version) continue;
            c.script(withDialect(m.text, c.dialect()));
            version = m.version;
        }
        if (fresh) {
            c.run(kInsertVersion, {static_cast<int64_t>(version)});
        } else {
            c.run(kUpdateVersion, {static_cast<int64_t>(version)});
        }
    });
    return version;
}

}  // namespace server::db
