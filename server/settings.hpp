#pragma once
// What the server hands out and how it runs, read from the --settings file (JSON). Every
// member is optional; a member the server does not know, or one of the wrong type or range,
// stops the start with a message naming it.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace server {

struct ServerSettings {
    /// The round tuning values handed out as the user record's `gameSettings`.
    nlohmann::json gameSettings = {{"timeBonusPerSecond", 5000},  {"completedRowBonus", 200000},
                                   {"completedCardBonus", 600000}, {"roundLengthMS", 90000},
                                   {"roundLengthExtraMS", 100000}, {"bonusDurationMS", 3000},
                                   {"bonusDurationExtraMS", 5000}};
    int64_t maxPlays = 5;
    int64_t playSpawnTime = 600;  // seconds for one play to come back

    struct Rewards {
        int64_t connectCoins = 100;  // once per player, with full plays
        int64_t rateCoins = 100;     // ratedAppForCoins, once per player
        int64_t likeCoins = 50;      // each page, once per player
        int64_t installCoins = 100;  // installAppForCoins
        int64_t inviteCoins = 5;     // invitedFriendForCoins
        int64_t invitePlays = 1;     // invitedFriend
        /// The install rewards pay at most once in this many seconds per player.
        int64_t installWaitSeconds = 36000;
    } rewards;

    /// getChineseStoreLink's `link` ("" answers an empty link).
    std::string storeLink;
    /// getAdProviders' answer, as it stands.
    nlohmann::json adProviders = nlohmann::json::array(
        {{{"name", "primary"}, {"enabled", true}}, {{"name", "fallback"}, {"enabled", true}}});

    /// A session unused for this long is gone.
    int64_t sessionIdleSeconds = 3600;
    /// How far a score's time may lie ahead of the server's clock, and how long after a week
    /// has ended a best set before its end is still taken into that week.
    int64_t scoreGraceSeconds = 300;
    /// The most coins one report may add or take (a bound against nonsense, not a rule).
    int64_t maxCoinsPerReport = 1000000;

    int readTimeoutSeconds = 10;
    /// How long an idle kept-alive connection is held open (each holds a thread meanwhile).
    int keepAliveSeconds = 1;
    int writeTimeoutSeconds = 10;
    int graphTimeoutSeconds = 5;
    /// Most Graph pages of friends read for one sync.
    int maxFriendPages = 50;
    /// Requests served at once; each open connection holds one while it is served or idle.
    int threads = 32;
    /// Database connections shared by those threads (each is held only while a request
    /// reads or writes).
    int databaseConnections = 8;
    /// "quiet" (start and stop only), "info" (one line per request) or "debug" (each line
    /// also names the session's player by the server's number).
    std::string logLevel = "info";

    int sqliteBusyTimeoutMs = 5000;
    /// "full" or "normal" (SQLite's synchronous setting in WAL mode).
    std::string sqliteSynchronous = "normal";
};

struct SettingsResult {
    ServerSettings settings;
    std::string error;  // empty on success
};

/// Reads settings JSON over the defaults.
SettingsResult parseSettings(std::string_view json);
/// The defaults as a settings file would give them (for --help and docs).
nlohmann::json settingsAsJson(const ServerSettings& settings);

}  // namespace server
