#pragma once
// Everything the development network knows: its people and their friendships (seeded from a
// JSON file), which of them play the game, the pages and who likes them, the tokens handed
// out, and the record of what the game sent (posts, invites, scores, push registrations).
//
// One mutex guards it all; the servers' threads call in at any time.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devnet/avatar.hpp"

namespace devnet {

struct Person {
    std::string id;
    std::string firstName;
    std::string lastName;
    Rgb colour;
    std::string name() const { return lastName.empty() ? firstName : firstName + " " + lastName; }
};

struct Page {
    std::string id;
    std::string role;  ///< "game" or "maker"
    std::string name;
    std::string about;
};

/// The application the network serves, and the pages it knows: from the game's settings.
struct AppSettings {
    std::string appId;
    std::string appSecret;  ///< a secret: compared, never logged or shown
    std::string gamePageId;
    std::string makerPageId;
    std::string pushApplicationCode;
    /// The desktop simulator's preset token (a secret; empty when the settings have none).
    std::string simulatorToken;
};

/// One entry of the record page.
struct RecordEntry {
    int64_t time = 0;  ///< network clock, seconds since the Unix epoch
    std::string kind;  ///< "post", "invite", "score", "push", "like", "unlike", "login"
    std::string who;   ///< the person's id ("" for a device)
    nlohmann::json details;
};

struct TokenInfo {
    std::string personId;
    int64_t expires = 0;
    bool longLived = false;
};

enum class TokenCheck { ok, missing, unknown, expired };

class World {
public:
    /// Reads the seeded world; throws std::runtime_error with a message naming the file and
    /// what is wrong.
    World(const std::filesystem::path& file, AppSettings app);

    const AppSettings& app() const { return app_; }
    const std::string& promotedName() const { return promotedName_; }
    const std::string& promotedAbout() const { return promotedAbout_; }

    // ----- The clock -----
    /// The network's time: the wall clock plus the offset.
    int64_t now() const;
    int64_t clockOffset() const { return offset_.load(); }
    void setClockOffset(int64_t seconds) { offset_.store(seconds); }

    // ----- People, friends, pages -----
    std::vector<Person> people() const { return people_; }
    std::optional<Person> person(const std::string& id) const;
    /// Friends of `id` who play the game, in id order.
    std::vector<Person> friendsWhoPlay(const std::string& id) const;
    /// Friends of `id` who do not play yet (whom an invite goes to).
    std::vector<Person> friendsNotPlaying(const std::string& id) const;
    bool plays(const std::string& id) const;
    std::optional<Page> page(const std::string& id) const;
    std::vector<Page> pages() const { return pages_; }
    bool likes(const std::string& personId, const std::string& pageId) const;
    /// Sets or clears a like; answers the page's like count afterwards.
    int setLike(const std::string& personId, const std::string& pageId, bool like);
    int likeCount(const std::string& pageId) const;

    // ----- Tokens and sessions -----
    /// A login of `personId` to the app: a short-lived token lasting `lifetime` seconds. The
    /// person plays the game from then on.
    std::string login(const std::string& personId, int64_t lifetime);
    /// Trades a valid token for a long-lived one of the same person.
    std::optional<std::string> exchange(const std::string& token, int64_t lifetime);
    TokenCheck check(const std::string& token, TokenInfo* info = nullptr) const;
    /// The person the simulator's preset token stands for.
    const std::string& simulatorPerson() const { return simulatorPerson_; }
    /// A browser session (the cookie of the web pages) for `personId`.
    std::string openSession(const std::string& personId);
    std::optional<std::string> sessionPerson(const std::string& session) const;

    // ----- Scores and the record -----
    void setScore(const std::string& personId, int64_t score);
    std::optional<int64_t> score(const std::string& personId) const;
    void record(RecordEntry entry);
    /// Newest first.
    std::vector<RecordEntry> recordEntries() const;

private:
    std::string randomToken(size_t length);

    AppSettings app_;
    std::string promotedName_, promotedAbout_;
    std::vector<Person> people_;
    std::map<std::string, size_t> byId_;
    std::map<std::string, std::set<std::string>> friends_;
    std::vector<Page> pages_;
    std::string simulatorPerson_;
    std::atomic<int64_t> offset_{0};

    mutable std::mutex mutex_;
    std::set<std::string> playing_;
    std::map<std::string, std::set<std::string>> likes_;  // page id -> person ids
    std::map<std::string, TokenInfo> tokens_;
    std::map<std::string, std::string> sessions_;
    std::map<std::string, int64_t> scores_;
    std::vector<RecordEntry> record_;
    uint64_t sequence_ = 0;
};

/// Compares two secrets in time that does not depend on where they differ.
bool sameSecret(const std::string& a, const std::string& b);

}  // namespace devnet
