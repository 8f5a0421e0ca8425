#pragma once
// The game's backend: every method the game calls, with authentication, sessions, limits and
// the merge rules for a player's record. Transport-free: the HTTP layer hands each request to
// handle() and sends back what it answers. Safe to call from many threads at once.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/clock.hpp"
#include "server/database.hpp"
#include "server/graph.hpp"
#include "server/settings.hpp"

namespace server {

/// The answer codes of the wire's envelope.
enum ResponseCode : int {
    kSuccess = 1,
    kNotAuthorised = 2,
    kNoSuchMethod = 4,
    kNoSuchFormat = 8,
    kInvalidRequest = 32,
    kServerError = 64,
};

struct ApiKeyPair {
    std::string apiKey;
    std::string secretKey;
};

struct IncomingRequest {
    std::string httpMethod;  // "POST"
    std::string path;        // "/b2.2/<api key>/<method>.json"
    std::string contentType;
    std::string body;
    /// The body was longer than the limit and was not read.
    bool bodyTooLarge = false;
};

struct Outgoing {
    int httpStatus = 200;
    nlohmann::json body;
    // For the log line: never a key, token or salt.
    std::string method;  // the method asked for, when the path names one
    int code = kSuccess;
    std::string reason;  // why a request was refused or failed
    std::string detail;  // the session's player ("player 12", "no player"), for debug logs
};

class Backend {
public:
    static constexpr std::size_t kMaxBodyBytes = 64 * 1024;
    static constexpr int64_t kSaltWindowSeconds = 600;

    /// The references must outlive this object.
    Backend(db::Database& database, const ServerClock& clock, const GraphClient& graph,
            ServerSettings settings, std::vector<ApiKeyPair> keys);

    Outgoing handle(const IncomingRequest& request);
    /// Forgets salts older than the replay window and sessions idle for longer than allowed.
    void sweep();

    const ServerSettings& settings() const { return settings_; }

private:
    db::Database& db_;
    const ServerClock& clock_;
    const GraphClient& graph_;
    ServerSettings settings_;
    std::vector<ApiKeyPair> keys_;
};

}  // namespace server
