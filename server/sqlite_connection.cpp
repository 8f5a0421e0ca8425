// SQLite: one file in WAL mode, statements prepared once per connection.

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "server/database.hpp"

namespace server::db {

namespace {

std::string prepareText(const char* text) {
    std::string s = text;
    // SQLite's write lock (BEGIN IMMEDIATE) already keeps every row of the transaction ours.
    for (std::size_t at; (at = s.find("{{FOR_UPDATE}}")) != std::string::npos;) s.erase(at, 14);
    return s;
}

class SqliteConnection final : public Connection {
public:
    SqliteConnection(const std::string& path, const OpenOptions& options, std::shared_ptr<WriterQueue> writers)
        : writers_(std::move(writers)) {
        std::error_code ec;
        const auto parent = std::filesystem::path(path).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        // SQLITE_OPEN_NOMUTEX drops SQLite's own locking of the handle, so two threads must not
        // use one connection at the same time.
        const int rc = sqlite3_open_v2(path.c_str(), &db_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                           SQLITE_OPEN_NOMUTEX,
                                       nullptr);
        if (rc != SQLITE_OK) {
            // The message belongs to the handle, so it is copied before the close.
            std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw Error("cannot open " + path + ": " + message, false);
        }
        sqlite3_busy_timeout(db_, options.busyTimeoutMs);
        script("PRAGMA journal_mode = WAL");
        script(options.synchronousFull ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
        script("PRAGMA foreign_keys = ON");
        // Read pages through a memory map and keep more of them per connection: a weekly
        // table touches a few hundred rows spread over the whole file.
        script("PRAGMA mmap_size = 4294967296");
        script("PRAGMA cache_size = -32768");
    }

    ~SqliteConnection() override {
        // sqlite3_close refuses to close a handle that still has prepared statements, so these go
        // first.
        for (auto& [name, stmt] : statements_) sqlite3_finalize(stmt);
        // A clean close also checkpoints the WAL when this is the last connection.
        sqlite3_close(db_);
    }

    Dialect dialect() const override { return Dialect::sqlite; }

    // Binds params to the cached statement, steps it to the end and copies the rows out, so the
    // result no longer depends on the statement.
    Rows run(const Sql& sql, const std::vector<Value>& params) override {
        sqlite3_stmt* stmt = statement(sql);
        // The statement stays in the cache, so it must be rewound and its bindings dropped on the
        // way out, also when fail() throws. Otherwise an unfinished read could hold its snapshot
        // open, and a parameter left unbound next time would keep its old value.
        struct Reset {
            sqlite3_stmt* s;
            ~Reset() {
                sqlite3_reset(s);
                sqlite3_clear_bindings(s);
            }
        } reset{stmt};
        for (std::size_t i = 0; i < params.size(); ++i) {
            // Looked up by name because SQLite numbers such parameters by first appearance: in a
            // text that uses $2 before $1, $2 has index 1.
            const std::string name = "$" + std::to_string(i + 1);
            const int index = sqlite3_bind_parameter_index(stmt, name.c_str());
            if (index == 0) continue;  // a parameter this statement does not use
            int rc = SQLITE_OK;
            const Value& v = params[i];
            if (const auto* n = std::get_if<int64_t>(&v)) {
                rc = sqlite3_bind_int64(stmt, index, *n);
            } else if (const auto* s = std::get_if<std::string>(&v)) {
                rc = sqlite3_bind_text(stmt, index, s->data(), static_cast<int>(s->size()),
                                       SQLITE_TRANSIENT);
            } else {
                rc = sqlite3_bind_null(stmt, index);
            }
            if (rc != SQLITE_OK) fail(sql.name, rc);
        }
        Rows rows;
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) fail(sql.name, rc);
            Row row;
            const int columns = sqlite3_column_count(stmt);
            row.values.reserve(columns);
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                    case SQLITE_NULL: row.values.emplace_back(std::monostate{}); break;
                    case SQLITE_INTEGER:
                        row.values.emplace_back(static_cast<int64_t>(sqlite3_column_int64(stmt, c)));
                        break;
                    // Reals and blobs also arrive here and are read as text. sqlite3_column_text
                    // comes before sqlite3_column_bytes because the conversion can change the
                    // length; an empty blob gives a null pointer, hence the fallback.
                    default: {
                        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                        row.values.emplace_back(std::string(text ? text : "", sqlite3_column_bytes(stmt, c)));
                    }
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    void script(const std::string& text) override {
        char* message = nullptr;
        const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            std::string what = message ? message : sqlite3_errstr(rc);
            sqlite3_free(message);
            throw Error("SQLite: " + what, isRetry(rc));
        }
    }

    void begin(bool write) override {
        // Writers sharing the queue wait here, before BEGIN IMMEDIATE, rather than run into each
        // other's SQLite lock and its busy timeout. Without a queue that lock alone decides.
        if (write && writers_) writing_ = std::unique_lock(writers_->mutex);
        try {
            script(write ? "BEGIN IMMEDIATE" : "BEGIN");
        } catch (...) {
            if (writing_.owns_lock()) writing_.unlock();
            throw;
        }
    }
    void commit() override {
        script("COMMIT");
        // Released after COMMIT, so the next writer finds the SQLite lock free. If COMMIT throws,
        // the mutex stays held until rollback() or the destructor lets it go.
        if (writing_.owns_lock()) writing_.unlock();
    }
    void rollback() noexcept override {
        // SQLite ends the transaction by itself after some errors, such as a full disk; autocommit
        // is then back on and a ROLLBACK would fail.
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        if (writing_.owns_lock()) writing_.unlock();
    }
    bool healthy() const override { return db_ != nullptr; }

private:
    static bool isRetry(int rc) {
        // Extended codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and
        // 517 & 0xff is 5, SQLITE_BUSY.
        const int primary = rc & 0xff;
        return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
    }

    [[noreturn]] void fail(const char* name, int rc) {
        throw Error(std::string("SQLite: ") + name + ": " + sqlite3_errmsg(db_), isRetry(rc));
    }

    // Prepares on first use and then finds the statement by name alone, so two queries with
    // different texts must not share a name. A text that fails to prepare is not cached.
    sqlite3_stmt* statement(const Sql& sql) {
        auto it = statements_.find(sql.name);
        if (it != statements_.end()) return it->second;
        const std::string text = prepareText(sql.text);
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v3(db_, text.c_str(), static_cast<int>(text.size()),
                                          SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK) fail(sql.name, rc);
        statements_.emplace(sql.name, stmt);
        return stmt;
    }

    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
    std::shared_ptr<WriterQueue> writers_;
    // Declared after writers_ and so destroyed before it: the lock is released while the mutex
    // still exists.
    std::unique_lock<std::mutex> writing_;
};

}  // namespace

std::unique_ptr<Connection> openSqlite(const std::string& path, const OpenOptions& options,
                                       std::shared_ptr<WriterQueue> writers) {
    return std::make_unique<SqliteConnection>(path, options, std::move(writers));
}

}  // namespace server::db
