#pragma once
// The current week's table of the player and their social-network friends, as the backend
// ranks it (first place first), and the player's own entry in it. The table lives for the
// launch: every successful fetch replaces it, a failed one keeps the last.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "engine/system/json.hpp"
#include "game/scripts/KsApiOperation.hpp"

namespace game {

class KumulosApi;
class PlayerDetails;

class HighScoreDetails {
public:
    /// A player's best of the week and when it was set (UTC seconds).
    struct PlayerScore {
        int64_t highScore = 0;
        int64_t highScoreTime = 0;
        bool operator==(const PlayerScore&) const = default;
    };

    /// `utcTime` is the game's server-corrected clock. The references must outlive this object.
    HighScoreDetails(KumulosApi& api, PlayerDetails& profile, std::function<int64_t()> utcTime);
    ~HighScoreDetails();
    HighScoreDetails(const HighScoreDetails&) = delete;
    HighScoreDetails& operator=(const HighScoreDetails&) = delete;

    /// The table: score records (fbuid, first_name, last_name, highScore, highScoreTime) in
    /// ranking order; absent until the first fetch succeeds.
    const std::optional<engine::Json>& highScores() const { return highScores_; }

    /// Fetches the current week's table (week number 0), hands the answer to setFromResponse
    /// and then calls `done` (may be empty) once, from a later frame. When this object goes
    /// first, `done` never runs.
    void updateScores(std::function<void()> done);
    /// A list becomes the table, and the profile's highScore and highScoreTime are taken from
    /// the player's record in it (getScoreForPlayer). Anything else (no result, an error
    /// result, a value that is not a list) ends social-network mode for the profile and keeps
    /// the table as it was.
    void setFromResponse(const KsResult& result);
    /// The first record of the table whose fbuid is `fbuid`: its highScore and highScoreTime
    /// read as numbers. Without a table or such a record: 0 and now.
    PlayerScore getScoreForPlayer(const engine::Json& fbuid) const;

    // Helpers for readers of score records, whose members may come as numbers or as
    // numeric texts.

    /// True when both ids name the same user: equal numbers, equal texts, or a number and the
    /// text of its digits. Absent (null) ids never match anything.
    static bool sameUser(const engine::Json& a, const engine::Json& b);
    /// A whole number from a number or a numeric text; 0 for anything else.
    static int64_t numberOf(const engine::Json& value);
    /// The member `key` of `record` as a whole number (0 when missing or not numeric).
    static int64_t numberIn(const engine::Json& record, const char* key);
    /// The member `key` of `record` as text ("" when missing; numbers as their digits).
    static std::string textIn(const engine::Json& record, const char* key);

private:
    KumulosApi& api_;
    PlayerDetails& profile_;
    std::function<int64_t()> utcTime_;
    std::optional<engine::Json> highScores_;
    // Lets a late answer find out that this object has gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace game
