#include "server/settings.hpp"

#include <functional>
#include <map>

namespace server {

namespace {

using Json = nlohmann::json;

struct Reader {
    std::string error;

    bool integer(const Json& value, const std::string& name, int64_t& out, int64_t min,
                 int64_t max) {
        if (!value.is_number_integer()) return fail(name + " must be a whole number");
        const int64_t v = value.get<int64_t>();
        if (v < min || v > max) {
            return fail(name + " must be from " + std::to_string(min) + " to " +
                        std::to_string(max));
        }
        out = v;
        return true;
    }
    bool integer(const Json& value, const std::string& name, int& out, int min, int max) {
        int64_t v = 0;
        if (!integer(value, name, v, min, max)) return false;
        out = static_cast<int>(v);
        return true;
    }
    bool text(const Json& value, const std::string& name, std::string& out) {
        if (!value.is_string()) return fail(name + " must be text");
        out = value.get<std::string>();
        return true;
    }
    bool fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }
};

constexpr int64_t kBig = 1'000'000'000;

}  // namespace

SettingsResult parseSettings(std::string_view text) {
    SettingsResult result;
    ServerSettings& s = result.settings;
    Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        result.error = "the settings are not a JSON object";
        return result;
    }
    Reader r;
    using Member = std::function<bool(const Json&)>;
    const std::map<std::string, Member> rewards = {
        {"connectCoins", [&](const Json& v) { return r.integer(v, "rewards.connectCoins", s.rewards.connectCoins, 0, kBig); }},
        {"rateCoins", [&](const Json& v) { return r.integer(v, "rewards.rateCoins", s.rewards.rateCoins, 0, kBig); }},
        {"likeCoins", [&](const Json& v) { return r.integer(v, "rewards.likeCoins", s.rewards.likeCoins, 0, kBig); }},
        {"installCoins", [&](const Json& v) { return r.integer(v, "rewards.installCoins", s.rewards.installCoins, 0, kBig); }},
        {"inviteCoins", [&](const Json& v) { return r.integer(v, "rewards.inviteCoins", s.rewards.inviteCoins, 0, kBig); }},
        {"invitePlays", [&](const Json& v) { return r.integer(v, "rewards.invitePlays", s.rewards.invitePlays, 0, 1000); }},
        {"installWaitSeconds", [&](const Json& v) { return r.integer(v, "rewards.installWaitSeconds", s.rewards.installWaitSeconds, 0, kBig); }},
    };
    const std::map<std::string, Member> members = {
        {"gameSettings",
         [&](const Json& v) {
             if (!v.is_object()) return r.fail("gameSettings must be an object");
             for (const auto& [key, value] : v.items()) {
                 if (!s.gameSettings.contains(key)) return r.fail("gameSettings." + key + " is not a tuning value");
                 int64_t n = 0;
                 if (!r.integer(value, "gameSettings." + key, n, 1, kBig)) return false;
                 s.gameSettings[key] = n;
             }
             return true;
         }},
        {"maxPlays", [&](const Json& v) { return r.integer(v, "maxPlays", s.maxPlays, 1, 1000); }},
        {"playSpawnTime", [&](const Json& v) { return r.integer(v, "playSpawnTime", s.playSpawnTime, 1, kBig); }},
        {"rewards",
         [&](const Json& v) {
             if (!v.is_object()) return r.fail("rewards must be an object");
             for (const auto& [key, value] : v.items()) {
                 auto it = rewards.find(key);
                 if (it == rewards.end()) return r.fail("rewards." + key + " is not a setting");
                 if (!it->second(value)) return false;
             }
             return true;
         }},
        {"storeLink", [&](const Json& v) { return r.text(v, "storeLink", s.storeLink); }},
        {"adProviders",
         [&](const Json& v) {
             if (!v.is_array()) return r.fail("adProviders must be a list");
             s.adProviders = v;
             return true;
         }},
        {"sessionIdleSeconds", [&](const Json& v) { return r.integer(v, "sessionIdleSeconds", s.sessionIdleSeconds, 1, kBig); }},
        {"scoreGraceSeconds", [&](const Json& v) { return r.integer(v, "scoreGraceSeconds", s.scoreGraceSeconds, 0, 86400); }},
        {"maxCoinsPerReport", [&](const Json& v) { return r.integer(v, "maxCoinsPerReport", s.maxCoinsPerReport, 1, kBig); }},
        {"readTimeoutSeconds", [&](const Json& v) { return r.integer(v, "readTimeoutSeconds", s.readTimeoutSeconds, 1, 3600); }},
        {"keepAliveSeconds", [&](const Json& v) { return r.integer(v, "keepAliveSeconds", s.keepAliveSeconds, 1, 600); }},
        {"writeTimeoutSeconds", [&](const Json& v) { return r.integer(v, "writeTimeoutSeconds", s.writeTimeoutSeconds, 1, 3600); }},
        {"graphTimeoutSeconds", [&](const Json& v) { return r.integer(v, "graphTimeoutSeconds", s.graphTimeoutSeconds, 1, 600); }},
        {"maxFriendPages", [&](const Json& v) { return r.integer(v, "maxFriendPages", s.maxFriendPages, 1, 10000); }},
        {"threads", [&](const Json& v) { return r.integer(v, "threads", s.threads, 1, 1024); }},
        {"databaseConnections", [&](const Json& v) { return r.integer(v, "databaseConnections", s.databaseConnections, 1, 256); }},
        {"logLevel",
         [&](const Json& v) {
             if (!r.text(v, "logLevel", s.logLevel)) return false;
             if (s.logLevel != "quiet" && s.logLevel != "info" && s.logLevel != "debug") {
                 return r.fail("logLevel must be \"quiet\", \"info\" or \"debug\"");
             }
             return true;
         }},
        {"sqliteBusyTimeoutMs", [&](const Json& v) { return r.integer(v, "sqliteBusyTimeoutMs", s.sqliteBusyTimeoutMs, 0, 600000); }},
        {"sqliteSynchronous",
         [&](const Json& v) {
             if (!r.text(v, "sqliteSynchronous", s.sqliteSynchronous)) return false;
             if (s.sqliteSynchronous != "full" && s.sqliteSynchronous != "normal") {
                 return r.fail("sqliteSynchronous must be \"full\" or \"normal\"");
             }
             return true;
         }},
    };
    for (const auto& [key, value] : root.items()) {
        if (key.starts_with("_")) continue;  // comments
        auto it = members.find(key);
        if (it == members.end()) {
            result.error = key + " is not a setting";
            return result;
        }
        if (!it->second(value)) {
            result.error = r.error;
            return result;
        }
    }
    return result;
}

nlohmann::json settingsAsJson(const ServerSettings& s) {
    return {{"gameSettings", s.gameSettings},
            {"maxPlays", s.maxPlays},
            {"playSpawnTime", s.playSpawnTime},
            {"rewards",
             {{"connectCoins", s.rewards.connectCoins},
              {"rateCoins", s.rewards.rateCoins},
              {"likeCoins", s.rewards.likeCoins},
              {"installCoins", s.rewards.installCoins},
              {"inviteCoins", s.rewards.inviteCoins},
              {"invitePlays", s.rewards.invitePlays},
              {"installWaitSeconds", s.rewards.installWaitSeconds}}},
            {"storeLink", s.storeLink},
            {"adProviders", s.adProviders},
            {"sessionIdleSeconds", s.sessionIdleSeconds},
            {"scoreGraceSeconds", s.scoreGraceSeconds},
            {"maxCoinsPerReport", s.maxCoinsPerReport},
            {"readTimeoutSeconds", s.readTimeoutSeconds},
            {"writeTimeoutSeconds", s.writeTimeoutSeconds},
            {"graphTimeoutSeconds", s.graphTimeoutSeconds},
            {"maxFriendPages", s.maxFriendPages},
            {"threads", s.threads},
            {"databaseConnections", s.databaseConnections},
            {"logLevel", s.logLevel},
            {"sqliteBusyTimeoutMs", s.sqliteBusyTimeoutMs},
            {"sqliteSynchronous", s.sqliteSynchronous}};
}

}  // namespace server
