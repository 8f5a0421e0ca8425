#pragma once
// The server's storage: SQLite (one file, the default) or PostgreSQL (a postgresql:// address,
// shared by several server processes), behind one small interface. Every statement is a
// constant of the program prepared once per connection; values only ever travel as bound
// parameters. Statements write their parameters as $1, $2, ... in both dialects.

#include <cstdint>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace server::db {

using Value = std::variant<std::monostate, int64_t, std::string>;

struct Row {
    std::vector<Value> values;

    bool isNull(std::size_t column) const;
    /// The column as a whole number (PostgreSQL's texts are converted); 0 for null.
    int64_t integer(std::size_t column) const;
    /// The column as text (numbers as their digits); "" for null.
    std::string text(std::size_t column) const;
};
using Rows = std::vector<Row>;

/// A statement of the program: a name to prepare it under, and its text. "{{FOR_UPDATE}}"
/// in the text locks the rows read, where the database needs that said (PostgreSQL).
struct Sql {
    const char* name;
    const char* text;
};

enum class Dialect { sqlite, postgresql };

class Error : public std::runtime_error {
public:
    /// `retry`: the database was busy or the transaction lost a conflict; running the whole
    /// transaction again may succeed.
    Error(const std::string& what, bool retry) : std::runtime_error(what), retry_(retry) {}
    bool retry() const { return retry_; }

private:
    bool retry_;
};

class Connection {
public:
    virtual ~Connection() = default;
    virtual Dialect dialect() const = 0;
    /// Runs `sql` with `params` bound in order ($1 is the first) and answers every row.
    virtual Rows run(const Sql& sql, const std::vector<Value>& params = {}) = 0;
    /// Runs statements without parameters (the schema's).
    virtual void script(const std::string& text) = 0;
    /// Starts a transaction; `write` takes the write lock at once where that matters (SQLite).
    virtual void begin(bool write) = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
    /// False once the connection is broken beyond use.
    virtual bool healthy() const = 0;
};

struct OpenOptions {
    int busyTimeoutMs = 5000;
    bool synchronousFull = true;
    std::size_t maxConnections = 8;
};

/// Lets one SQLite write transaction of this process run at a time: the threads queue here,
/// in order, instead of in SQLite's busy handler, which sleeps between its tries. (Other
/// processes on the same file still meet the busy time-out.)
struct WriterQueue {
    std::mutex mutex;
};

/// A pool of connections to one database.
class Database {
public:
    /// Opens `target` (a file path, or a postgresql:// or postgres:// address), checks that a
    /// connection can be made and brings the schema up to date. Throws Error.
    static std::unique_ptr<Database> open(const std::string& target, const OpenOptions& options);
    ~Database();

    class Lease {
    public:
        Lease(Database& db, std::unique_ptr<Connection> c) : db_(&db), c_(std::move(c)) {}
        Lease(Lease&& other) noexcept = default;
        ~Lease();
        Connection& operator*() const { return *c_; }
        Connection* operator->() const { return c_.get(); }

    private:
        Database* db_;
        std::unique_ptr<Connection> c_;
    };
    /// A connection for this thread's use until the lease ends (waits while all are taken).
    Lease acquire();

    Dialect dialect() const { return dialect_; }
    /// Where the data lives, without any password (for the log).
    const std::string& describe() const { return description_; }
    /// The schema version after opening.
    int schemaVersion() const { return schemaVersion_; }

private:
    Database() = default;
    std::unique_ptr<Connection> connect();
    void giveBack(std::unique_ptr<Connection> c);

    std::string target_;
    OpenOptions options_;
    Dialect dialect_ = Dialect::sqlite;
    std::string description_;
    int schemaVersion_ = 0;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::size_t open_ = 0;
    std::shared_ptr<WriterQueue> writers_ = std::make_shared<WriterQueue>();
};

/// Runs `work` in a transaction on `c` and commits; rolls back on any exception and runs it
/// again (a few times) when the database asks for a retry.
void transaction(Connection& c, bool write, const std::function<void()>& work);

std::unique_ptr<Connection> openSqlite(const std::string& path, const OpenOptions& options,
                                       std::shared_ptr<WriterQueue> writers = nullptr);
std::unique_ptr<Connection> openPostgres(const std::string& url);
/// The address without its password.
std::string redactUrl(const std::string& url);
/// True for postgresql:// and postgres:// addresses.
bool isPostgresUrl(const std::string& target);

/// Creates or migrates the schema (in one transaction) and answers the version reached.
int migrate(Connection& c);

}  // namespace server::db
