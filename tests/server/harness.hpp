#pragma once
// What the server's tests stand on: quillow-server as a real process on a free loopback port,
// on SQLite, or on the throw-away PostgreSQL that postgres-fixture started when the variable
// QUILLOW_TEST_POSTGRES_STATE names its state folder, with a Graph
// stand-in, a clock file, and two ways to talk to it: raw signed form POSTs, and the game's
// own client (KumulosApi) on a virtual clock.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/clock.hpp"
#include "engine/core/events.hpp"
#include "engine/core/random.hpp"
#include "engine/core/timers.hpp"
#include "engine/net/http.hpp"
#include "game/gameScripts/KumulosApi.hpp"
#include "engine/net/probe.hpp"
#include "game/scripts/networkConnection.hpp"
#include "tests/fixtures/graph_stub.hpp"
#include "tests/fixtures/server_process.hpp"
#include "tests/fixtures/temp_dir.hpp"

namespace server_test {

using Json = nlohmann::json;

constexpr const char* kApiKey = "k3v9x2m7q1w8e4r6t5y0u2i9o7p3a1s6";
constexpr const char* kSecret = "z8x6c4v2";
constexpr const char* kOtherApiKey = "b7n5m3q1w9e8r7t6y5u4i3o2p1a0s9d8";
constexpr const char* kOtherSecret = "h5j3k1l9";

/// 2026-01-07 12:00:00 UTC, a Wednesday in week 683, which ends on Monday 2026-01-12 00:00 UTC.
constexpr int64_t kWednesday = 1767787200;
constexpr int64_t kWeekEnd = 1768176000;

/// A database of the test's own: a SQLite file in a temporary folder, or a fresh database on
/// the run's PostgreSQL (dropped at the end).
class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();
    bool postgres() const { return postgres_; }
    /// What --db takes.
    const std::string& target() const { return target_; }
    /// Every row of the players, friends and scores tables, in a fixed order: what a refused
    /// request must leave unchanged.
    std::string snapshot() const;
    /// Runs a statement without parameters and answers its rows (for checks).
    std::vector<std::vector<std::string>> query(const std::string& sql) const;

private:
    bool postgres_ = false;
    fixtures::TempDir dir_{"quillow-server-test"};
    std::string target_;
    std::string adminUrl_;
    std::string name_;
};

struct Answer {
    int status = 0;  // 0 when the request got no HTTP answer
    Json body;       // the decoded envelope (null when the body was not JSON)
    std::string raw;

    int code() const { return body.is_object() ? body.value("responseCode", 0) : 0; }
    const Json& payload() const;
    bool hasPayload() const { return body.is_object() && body.contains("payload") && !body["payload"].is_null(); }
    std::optional<std::string> token() const;
};

struct ServerOptions {
    /// Extra settings (merged over the tests' defaults).
    Json settings = Json::object();
    std::vector<std::string> extraArgs;
};

/// A running quillow-server with its own database, Graph stand-in and clock file.
class TestServer {
public:
    explicit TestServer(ServerOptions options = {});
    ~TestServer();

    TestDatabase db;
    fixtures::GraphStub graph{"464535981826139", "26636798c25148bc34ce3949d66a33b8"};

    int port() const { return port_; }
    fixtures::ServerProcess& process() { return *process_; }
    /// Stops (SIGTERM) and starts the server again on the same database and port.
    void restart();
    /// The server's clock stands at `utc` until set again.
    void setClock(int64_t utc);
    const std::filesystem::path& clockFile() const { return clockFile_; }

    /// Registers a social-network user with `token` and makes them known to the Graph.
    void addUser(const std::string& token, const fixtures::GraphUser& user);
    void befriend(const std::string& idA, const fixtures::GraphUser& b);

    /// A signed POST of `method` with `params` (as "params[name]" fields), a fresh salt,
    /// and `token` as the session when not empty.
    Answer call(const std::string& method, const std::map<std::string, std::string>& params = {},
                const std::string& token = "");
    /// A POST of `body` as it stands to `path` (relative to the server).
    Answer post(const std::string& path, const std::string& body,
                const std::string& contentType = "application/x-www-form-urlencoded");
    Answer get(const std::string& path);
    /// The body of a signed request: hashedKey, salt, deviceType, bindingVersion, token,
    /// then the parameters.
    static std::string signedBody(const std::string& secret, int64_t salt, const std::string& token,
                                  const std::map<std::string, std::string>& params);
    static std::string path(const std::string& method, const std::string& apiKey = kApiKey);

    /// A sync of `token`'s player with a new profile's values; answers the session token.
    std::string connect(const std::string& accessToken, const std::map<std::string, std::string>& values = {});

    int64_t nextSalt();

private:
    void start();
    ServerOptions options_;
    fixtures::TempDir dir_{"quillow-server-run"};
    std::filesystem::path clockFile_;
    std::filesystem::path settingsFile_;
    std::unique_ptr<fixtures::ServerProcess> process_;
    int port_ = 0;
    int64_t salt_ = 1000;
};

/// The game's backend client on a virtual clock, pointed at a TestServer.
class GameClient {
public:
    explicit GameClient(const TestServer& server, uint64_t seed = 7);

    /// Runs `request` (which starts one KumulosApi call with the given callback) and drives
    /// HTTP and the network checks until its callback came; answers the result (nothing
    /// when none came).
    std::optional<game::KsResult> run(const std::function<void(game::KsCallback)>& request);

    engine::Http http;
    engine::VirtualClock clock;
    engine::Timers timers;
    engine::Events events;
    engine::Random random;
    engine::Probes probes{clock};
    game::BuildSettings::Backend settings;
    game::NetworkConnection network;
    game::KumulosApi api;
};

/// "sqlite" or "postgresql": the database this run of the suite is on.
std::string databaseKind();
/// The path of the quillow-server binary of this build.
std::string serverBinary();

}  // namespace server_test
