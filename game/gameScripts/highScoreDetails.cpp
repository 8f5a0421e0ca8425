/*
 * Fetches the weekly table, keeps it as raw JSON and copies the player's own entry into the
 * profile. An answer travels from updateScores to setFromResponse, which stores the list and then
 * looks the player up through getScoreForPlayer. Records are not checked on arrival: the static
 * readers convert members at each lookup and turn odd types into 0 or an empty text.
 */
#include "game/gameScripts/highScoreDetails.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "engine/core/log.hpp"
#include "game/gameScripts/KumulosApi.hpp"
#include "game/gameScripts/playerDetails.hpp"

namespace game {

namespace {

// A user id as text: texts as they are, whole numbers as their digits; nothing for the rest.
std::optional<std::string> idText(const engine::Json& id) {
    if (id.is_string()) return id.get<std::string>();
    if (id.is_number_integer()) return id.dump();
    if (id.is_number_float()) {
        const double d = id.get<double>();
        // Below 9.0e15 a double holds whole numbers exactly and the cast is in range, so 12345.0
        // becomes "12345" and matches the same id sent as an integer or text. 12.5 names nobody.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) {
            return std::to_string(static_cast<int64_t>(d));
        }
    }
    return std::nullopt;
}

int64_t clampToInt64(double d) {
    // Casting a double outside the int64_t range is undefined, so the limits sit just inside it:
    // 1e19 gives the maximum, NaN and infinities give 0. Fractions are cut toward zero.
    if (!std::isfinite(d)) return 0;
    if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

}  // namespace

HighScoreDetails::HighScoreDetails(KumulosApi& api, PlayerDetails& profile,
                                   std::function<int64_t()> utcTime)
    : api_(api), profile_(profile), utcTime_(std::move(utcTime)) {}

HighScoreDetails::~HighScoreDetails() { *alive_ = false; }

void HighScoreDetails::updateScores(std::function<void()> done) {
    std::weak_ptr<bool> alive = alive_;
    api_.getHighScoresWithTimeNoNewScore(
        [this, alive, done = std::move(done)](const KsResult& result) {
            // `this` may be gone by now, so the flag is tested before any member is touched.
            if (auto a = alive.lock(); !a || !*a) return;
            setFromResponse(result);
            // Also runs after a failed answer, so `done` alone does not mean that a new table
            // arrived.
            if (done) done();
        },
        0);
}

void HighScoreDetails::setFromResponse(const KsResult& result) {
    if (!result || !result->is_array()) {
        engine::log("HighScoreDetails: no weekly table in the answer, leaving Facebook mode");
        profile_.usingFacebook = false;
        return;
    }
    highScores_ = *result;
    // The lookup reads highScores_, so the new list must be stored first. An empty list counts as
    // a table: the profile then gets 0 and the current time.
    const PlayerScore own = getScoreForPlayer(profile_.fbuid);
    profile_.highScore = own.highScore;
    profile_.highScoreTime = own.highScoreTime;
}

HighScoreDetails::PlayerScore HighScoreDetails::getScoreForPlayer(const engine::Json& fbuid) const {
    if (highScores_) {
        for (const engine::Json& record : *highScores_) {
            if (!record.is_object()) continue;
            const auto id = record.find("fbuid");
            if (id == record.end() || !sameUser(*id, fbuid)) continue;
            return {numberIn(record, "highScore"), numberIn(record, "highScoreTime")};
        }
    }
    return {0, utcTime_()};
}

bool HighScoreDetails::sameUser(const engine::Json& a, const engine::Json& b) {
    const std::optional<std::string> left = idText(a);
    const std::optional<std::string> right = idText(b);
    // Texts are compared exactly: 42, 42.0 and "42" match, "042" does not. Testing the left side
    // for emptiness is enough, since equality carries it to the right.
    return left && right && !left->empty() && *left == *right;
}

int64_t HighScoreDetails::numberOf(const engine::Json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const uint64_t u = value.get<uint64_t>();
            // An unsigned value above the int64_t maximum is capped, as converting it would give a
            // negative score.
            return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                       ? std::numeric_limits<int64_t>::max()
                       : static_cast<int64_t>(u);
        }
        return value.get<int64_t>();
    }
    if (value.is_number_float()) return clampToInt64(value.get<double>());
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        const char* first = s.data();
        const char* last = s.data() + s.size();
        while (first != last && *first == ' ') ++first;
        while (last != first && *(last - 1) == ' ') --last;
        int64_t whole = 0;
        // The whole text must be consumed, so "12abc" gives 0. Trying integers first keeps digits
        // a double would lose; "900000.5" stops at the point and an overlong number is out of
        // range, so both go on to the double parse and end as 900000 and the maximum.
        if (auto [end, ec] = std::from_chars(first, last, whole); ec == std::errc() && end == last) {
            return whole;
        }
        double d = 0;
        if (auto [end, ec] = std::from_chars(first, last, d); ec == std::errc() && end == last) {
            return clampToInt64(d);
        }
    }
    return 0;
}

int64_t HighScoreDetails::numberIn(const engine::Json& record, const char* key) {
    if (!record.is_object()) return 0;
    const auto it = record.find(key);
    return it == record.end() ? 0 : numberOf(*it);
}

std::string HighScoreDetails::textIn(const engine::Json& record, const char* key) {
    if (!record.is_object()) return {};
    const auto it = record.find(key);
    if (it == record.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    return {};
}

}  // namespace game
