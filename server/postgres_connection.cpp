// PostgreSQL through libpq: statements prepared once per connection, values sent as text.

#include <libpq-fe.h>

#include <set>

#include "server/database.hpp"

namespace server::db {

namespace {

std::string prepareText(const char* text) {
    std::string s = text;
    for (std::size_t at; (at = s.find("{{FOR_UPDATE}}")) != std::string::npos;) {
        s.replace(at, 14, "FOR UPDATE");
    }
    return s;
}

class PostgresConnection final : public Connection {
public:
    explicit PostgresConnection(const std::string& url) {
        conn_ = PQconnectdb(url.c_str());
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            std::string message = conn_ ? PQerrorMessage(conn_) : "out of memory";
            PQfinish(conn_);
            conn_ = nullptr;
            while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
            throw Error("cannot connect to PostgreSQL " + redactUrl(url) + ": " + message, false);
        }
        script("SET client_min_messages = warning");
    }

    ~PostgresConnection() override { PQfinish(conn_); }

    Dialect dialect() const override { return Dialect::postgresql; }

    Rows run(const Sql& sql, const std::vector<Value>& params) override {
        prepare(sql);
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (const auto* n = std::get_if<int64_t>(&params[i])) {
                texts[i] = std::to_string(*n);
                values[i] = texts[i].c_str();
            } else if (const auto* s = std::get_if<std::string>(&params[i])) {
                values[i] = s->c_str();
            }
        }
        PGresult* result = PQexecPrepared(conn_, sql.name, static_cast<int>(params.size()),
                                          values.data(), nullptr, nullptr, 0);
        Holder hold{result};
        check(result, sql.name);
        Rows rows;
        const int n = PQntuples(result);
        const int columns = PQnfields(result);
        rows.reserve(n);
        for (int r = 0; r < n; ++r) {
            Row row;
            row.values.reserve(columns);
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(result, r, c)) {
                    row.values.emplace_back(std::monostate{});
                } else {
                    row.values.emplace_back(std::string(PQgetvalue(result, r, c), PQgetlength(result, r, c)));
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    void script(const std::string& text) override {
        PGresult* result = PQexec(conn_, text.c_str());
        Holder hold{result};
        check(result, "script");
    }

    void begin(bool) override { script("BEGIN"); }
    void commit() override { script("COMMIT"); }
    void rollback() noexcept override {
        if (conn_ && PQtransactionStatus(conn_) != PQTRANS_IDLE) {
            PQclear(PQexec(conn_, "ROLLBACK"));
        }
    }
    bool healthy() const override { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

private:
    struct Holder {
        PGresult* r;
        ~Holder() { PQclear(r); }
    };

    void check(PGresult* result, const char* name) {
        const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        const std::string code = state ? state : "";
        // Serialisation failures, deadlocks and a row another server inserted first (two
        // first syncs of one player at once) are worth running the transaction again.
        const bool retry = code == "40001" || code == "40P01" || code == "23505";
        std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn_);
        while (!message.empty() && message.back() == '\n') message.pop_back();
        throw Error(std::string("PostgreSQL: ") + name + ": " + message, retry);
    }

    void prepare(const Sql& sql) {
        if (prepared_.count(sql.name)) return;
        const std::string text = prepareText(sql.text);
        PGresult* result = PQprepare(conn_, sql.name, text.c_str(), 0, nullptr);
        Holder hold{result};
        check(result, sql.name);
        prepared_.insert(sql.name);
    }

    PGconn* conn_ = nullptr;
    std::set<std::string> prepared_;
};

}  // namespace

std::unique_ptr<Connection> openPostgres(const std::string& url) {
    return std::make_unique<PostgresConnection>(url);
}

}  // namespace server::db
