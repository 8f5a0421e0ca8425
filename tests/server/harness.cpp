#include "tests/server/harness.hpp"

#include <httplib.h>
#include <libpq-fe.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "engine/net/url.hpp"
#include "server/crypto.hpp"
#include "server/database.hpp"
#include "tests/fixtures/pump_http.hpp"

namespace server_test {

namespace {

// The name is "t_" and 16 hex digits, 64 random bits, so parallel tests do not collide. It starts
// with a letter and stays lower case, which lets it stand unquoted in SQL and unescaped in a url.
std::string randomName() {
    std::random_device device;
    std::uniform_int_distribution<int> hex(0, 15);
    std::string out = "t_";
    for (int i = 0; i < 16; ++i) out += "0123456789abcdef"[hex(device)];
    return out;
}

// A file that cannot be opened gives an empty string, not an error; the TestDatabase constructor
// relies on that to report a PostgreSQL that is not running.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Opens a connection for this one statement and closes it again. Only PGRES_COMMAND_OK counts as
// success, so a statement that returns rows would throw.
void adminExec(const std::string& url, const std::string& statement) {
    PGconn* conn = PQconnectdb(url.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        // Copied before PQfinish, which frees the text that PQerrorMessage points to.
        std::string message = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error("cannot reach the test PostgreSQL: " + message);
    }
    PGresult* r = PQexec(conn, statement.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    // Also a copy, taken while the result still exists; PQclear frees the original.
    std::string message = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(conn);
    if (!ok) throw std::runtime_error(statement + ": " + message);
}

}  // namespace

std::string databaseKind() {
    // A variable that is set but empty counts as unset and selects SQLite.
    const char* state = std::getenv("QUILLOW_TEST_POSTGRES_STATE");
    return state && *state ? "postgresql" : "sqlite";
}

std::string serverBinary() { return QUILLOW_SERVER_BINARY; }

// ----- TestDatabase -----

TestDatabase::TestDatabase() {
    if (databaseKind() != "postgresql") {
        target_ = (dir_ / "quillow.sqlite3").string();
        return;
    }
    postgres_ = true;
    const char* state = std::getenv("QUILLOW_TEST_POSTGRES_STATE");
    if (!state) throw std::runtime_error("QUILLOW_TEST_POSTGRES_STATE is not set");
    std::string url = readFile(std::filesystem::path(state) / "url");
    while (!url.empty() && (url.back() == '\n' || url.back() == ' ')) url.pop_back();
    if (url.empty()) throw std::runtime_error("the test PostgreSQL is not running (no url in " + std::string(state) + ")");
    adminUrl_ = url;
    name_ = randomName();
    // From template0, which nobody connects to: tests creating databases at the same time
    // would otherwise find template1 "being accessed by other users".
    adminExec(adminUrl_, "CREATE DATABASE " + name_ + " TEMPLATE template0");
    // Replaces what follows the last slash with the new name: a url ending in "/postgres" then
    // ends in "/t_" and the digits. Options after the database name would be cut off too.
    target_ = adminUrl_.substr(0, adminUrl_.rfind('/') + 1) + name_;
}

// The drop goes through the admin url because PostgreSQL refuses to drop the database a connection
// is using. FORCE ends sessions still open on it. Errors are swallowed since an exception leaving
// a destructor would end the whole test run.
TestDatabase::~TestDatabase() {
    if (!postgres_) return;
    try {
        adminExec(adminUrl_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (...) {
    }
}

std::vector<std::vector<std::string>> TestDatabase::query(const std::string& sql) const {
    auto database = server::db::Database::open(target_, {.maxConnections = 1});
    auto lease = database->acquire();
    // Derived from the statement's text, so equal statements share a name and different ones do
    // not. It is a local because Sql is given only a pointer to its characters.
    const std::string name = "check_" + server::md5Hex(sql).substr(0, 16);
    std::vector<std::vector<std::string>> out;
    for (const auto& row : lease->run(server::db::Sql{name.c_str(), sql.c_str()})) {
        std::vector<std::string> cells;
        // A NULL becomes the text "NULL", so callers cannot tell it from a column holding that
        // word.
        for (std::size_t i = 0; i < row.values.size(); ++i) cells.push_back(row.isNull(i) ? "NULL" : row.text(i));
        out.push_back(std::move(cells));
    }
    return out;
}

// Cells end in "|", rows in a newline and tables in "--", so a friends row of 1 and 100 reads
// "1|100|". The ORDER BY clauses make two snapshots comparable as plain strings. Only the columns
// listed here are compared; a new column has to be added to be noticed.
std::string TestDatabase::snapshot() const {
    std::string out;
    const char* tables[] = {
        "SELECT id, fbuid, first_name, last_name, num_coins, num_plays, total_plays, play_timestamp, "
        "infinite_plays, ads_removed, has_rated, liked_us, liked_game, connect_rewarded, last_install_reward "
        "FROM players ORDER BY id",
        "SELECT player_id, friend_fbuid FROM friends ORDER BY player_id, friend_fbuid",
        "SELECT player_id, week, high_score, high_score_time FROM scores ORDER BY player_id, week"};
    for (const char* sql : tables) {
        for (const auto& row : query(sql)) {
            for (const auto& cell : row) out += cell + "|";
            out += "\n";
        }
        out += "--\n";
    }
    return out;
}

// ----- Answer -----

const Json& Answer::payload() const {
    // Static, so the returned reference stays valid when there is no payload. Otherwise the
    // reference points into this Answer and lasts only as long as it does.
    static const Json kNull;
    if (!body.is_object()) return kNull;
    auto it = body.find("payload");
    return it == body.end() ? kNull : *it;
}

std::optional<std::string> Answer::token() const {
    if (!body.is_object()) return std::nullopt;
    auto it = body.find("sessionToken");
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// ----- TestServer -----

TestServer::TestServer(ServerOptions options) : options_(std::move(options)) {
    clockFile_ = dir_ / "clock-offset";
    settingsFile_ = dir_ / "settings.json";
    Json settings = {{"threads", 16}, {"graphTimeoutSeconds", 2}, {"logLevel", "info"}};
    // The test's own settings win over these defaults; under merge patch rules a null value
    // removes a default altogether.
    settings.merge_patch(options_.settings);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // start launches the server that reads it.
    std::ofstream(settingsFile_) << settings.dump();
    graph.setStrictTokens(true);
    start();
}

TestServer::~TestServer() = default;

void TestServer::start() {
    // On the first start port_ is 0, which asks for any free port. The port reported back is kept
    // below, so a restart asks for the same one.
    std::vector<std::string> args = {"--listen",     "127.0.0.1:" + std::to_string(port_),
                                     "--db",         db.target(),
                                     "--api-key",    std::string(kApiKey) + ":" + kSecret,
                                     "--api-key",    std::string(kOtherApiKey) + ":" + kOtherSecret,
                                     "--graph-url",  graph.baseUrl(),
                                     "--settings",   settingsFile_.string(),
                                     "--clock-file", clockFile_.string()};
    args.insert(args.end(), options_.extraArgs.begin(), options_.extraArgs.end());
    process_ = std::make_unique<fixtures::ServerProcess>(serverBinary(), args);
    port_ = process_->waitForPort();
    if (port_ == 0) {
        std::string log;
        for (const auto& line : process_->lines()) log += line + "\n";
        throw std::runtime_error("quillow-server did not start:\n" + log);
    }
}

void TestServer::restart() {
    // The old process has to be gone first: start constructs the new one before the assignment
    // destroys the old object, and both use the same port.
    process_->stop(SIGTERM);
    start();
}

// Opening the stream truncates the file, so it holds only the latest time, for example
// "@1767787200".
void TestServer::setClock(int64_t utc) { std::ofstream(clockFile_) << "@" << utc << "\n"; }

void TestServer::addUser(const std::string& token, const fixtures::GraphUser& user) {
    graph.addUser(token, user);
}

void TestServer::befriend(const std::string& idA, const fixtures::GraphUser& b) { graph.addFriend(idA, b); }

// The first salt is 1001 * 7 % 9999999 + 1 = 7008, the next 7015. Results stay within 1 to
// 9999999, and since 7 and 9999999 share no factor, none repeats until that many have been drawn.
int64_t TestServer::nextSalt() { return ++salt_ * 7 % 9999999 + 1; }

std::string TestServer::path(const std::string& method, const std::string& apiKey) {
    return "/b2.2/" + apiKey + "/" + method + ".json";
}

// The hash covers the secret directly followed by the decimal salt, and the same salt is sent in
// clear beside it. Only parameter values are percent-encoded; names and the token go in as they
// are, so an "&" in one would split the field.
std::string TestServer::signedBody(const std::string& secret, int64_t salt, const std::string& token,
                                   const std::map<std::string, std::string>& params) {
    const std::string s = std::to_string(salt);
    std::string body = "hashedKey=" + server::md5Hex(secret + s) + "&salt=" + s + "&deviceType=7&bindingVersion=0.1";
    if (!token.empty()) body += "&sessionToken=" + token;
    for (const auto& [name, value] : params) {
        body += "&params[" + name + "]=" + engine::percentEncode(value);
    }
    return body;
}

Answer TestServer::call(const std::string& method, const std::map<std::string, std::string>& params,
                        const std::string& token) {
    return post(path(method), signedBody(kSecret, nextSalt(), token, params));
}

namespace {
// Without an HTTP answer the defaults stay: status 0 and a null body, which code() turns into 0.
Answer answerOf(const httplib::Result& res) {
    Answer a;
    if (!res) return a;
    a.status = res->status;
    a.raw = res->body;
    // Parsing with exceptions off yields a discarded value for bad JSON. It is replaced by null
    // below, while raw keeps the text for failure messages.
    a.body = Json::parse(res->body, nullptr, false);
    if (a.body.is_discarded()) a.body = Json();
    return a;
}
}  // namespace

Answer TestServer::post(const std::string& target, const std::string& body, const std::string& contentType) {
    httplib::Client client("127.0.0.1", port_);
    // Well above the two-second Graph time-out in the default settings, so the server's own answer
    // to a stalled Graph arrives before this client gives up.
    client.set_read_timeout(30, 0);
    return answerOf(client.Post(target.c_str(), body, contentType.c_str()));
}

Answer TestServer::get(const std::string& target) {
    httplib::Client client("127.0.0.1", port_);
    return answerOf(client.Get(target.c_str()));
}

// Sends no session token, so the access token alone says who signs in. Entries in values replace
// the defaults or add fields. It throws unless the code is 1 and a token came, so callers never go
// on with an empty session.
std::string TestServer::connect(const std::string& accessToken, const std::map<std::string, std::string>& values) {
    std::map<std::string, std::string> params = {
        {"accessToken", accessToken}, {"numCoins", "0"},        {"numPlays", "5"},
        {"playTimestamp", "0"},       {"highScore", "0"},       {"highScoreTime", "0"},
        {"infinitePlays", "false"},   {"adsRemoved", "false"},  {"hasRated", "false"},
        {"hasUserID", "false"}};
    for (const auto& [k, v] : values) params[k] = v;
    Answer a = call("syncUserNoScores", params);
    if (a.code() != 1 || !a.token()) throw std::runtime_error("sync failed: " + a.raw);
    return *a.token();
}

// ----- GameClient -----

GameClient::GameClient(const TestServer& server, uint64_t seed)
    : timers(clock.millis()),
      settings{.scheme = "http", .host = "127.0.0.1", .port = server.port(), .apiKey = kApiKey, .secretKey = kSecret},
      network(probes, "127.0.0.1", server.port()),
      api(http, timers, events, random, network, settings, false) {
    // The default seed is constant, which keeps the client's random draws the same from run to
    // run.
    random.seed(seed);
}

std::optional<game::KsResult> GameClient::run(const std::function<void(game::KsCallback)>& request) {
    std::optional<game::KsResult> result;
    // The callback writes to a local by reference, so it may only fire while this call is running.
    // One that fires at once is fine: the pump's condition is then already met.
    request([&](const game::KsResult& r) { result = r; });
    fixtures::pumpUntil(http, probes, [&] { return result.has_value(); }, 20000);
    return result;
}

}  // namespace server_test
