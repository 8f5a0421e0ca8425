/*
 * Serves a game's HTTP calls: it checks who is asking, runs one named method against the stored
 * player and wraps the result in a JSON envelope. Backend::handle takes a request through path,
 * key, form and signature, then looks its method up in a table whose entries hold a parameter
 * reader and a body. Readers fill a MethodContext before a database connection is taken; the body
 * later works on that same context and on the Call it refers to. Salt, session and a writing
 * method share one transaction, so a refusal undoes them together, while a read-only method runs
 * in a second one. A sync by access token first asks the Graph for the identity, then merges
 * device and stored state. Backend::sweep deletes salts and sessions that have aged out.
 */
#include "server/backend.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <optional>

#include "server/crypto.hpp"
#include "server/form.hpp"
#include "server/weeks.hpp"

namespace server {

namespace {

using Json = nlohmann::json;
using db::Value;

// ----- Statements (every one a constant; values only as parameters) -----

constexpr db::Sql kSaltSeen{"salt_seen",
                            "SELECT 1 FROM salts WHERE scope = $1 AND salt = $2 AND seen_at >= $3"};
// Answers a row when the salt is new in its scope (or was last seen before the window).
constexpr db::Sql kSaltInsert{
    "salt_insert",
    "INSERT INTO salts (scope, salt, seen_at) VALUES ($1, $2, $3) "
    "ON CONFLICT (scope, salt) DO UPDATE SET seen_at = excluded.seen_at "
    "WHERE salts.seen_at < $4 RETURNING salt"};
// The column order is fixed by handle, which reads api_key as 0, player_id as 1, access_hash as 2
// and last_seen as 3.
constexpr db::Sql kSessionFind{
    "session_find",
    "SELECT api_key, player_id, access_hash, last_seen FROM sessions WHERE token_hash = $1"};
// $5 fills both created_at and last_seen, so a new session's idle time starts at its creation.
constexpr db::Sql kSessionInsert{
    "session_insert",
    "INSERT INTO sessions (token_hash, api_key, player_id, access_hash, created_at, last_seen) "
    "VALUES ($1, $2, $3, $4, $5, $5)"};
constexpr db::Sql kSessionTouch{"session_touch",
                                "UPDATE sessions SET last_seen = $2 WHERE token_hash = $1"};
constexpr db::Sql kSessionDelete{"session_delete", "DELETE FROM sessions WHERE token_hash = $1"};
// The bound is the one kSaltInsert uses for overwriting, so a swept salt is one that would have
// been accepted again anyway.
constexpr db::Sql kSweepSalts{"sweep_salts", "DELETE FROM salts WHERE seen_at < $1"};
constexpr db::Sql kSweepSessions{"sweep_sessions", "DELETE FROM sessions WHERE last_seen < $1"};

// Player::from reads these columns by position, 0 for id to 14 for last_install_reward. A column
// added, removed or moved here needs the same change there.
#define PLAYER_COLUMNS                                                                         \
    "id, fbuid, first_name, last_name, num_coins, num_plays, total_plays, play_timestamp, "    \
    "infinite_plays, ads_removed, has_rated, liked_us, liked_game, connect_rewarded, "         \
    "last_install_reward"
constexpr db::Sql kPlayerById{"player_by_id",
                              "SELECT " PLAYER_COLUMNS " FROM players WHERE id = $1 {{FOR_UPDATE}}"};
constexpr db::Sql kPlayerByFbuid{
    "player_by_fbuid", "SELECT " PLAYER_COLUMNS " FROM players WHERE fbuid = $1 {{FOR_UPDATE}}"};
// $15 is used twice, for created_at and updated_at. RETURNING hands back the new id, which
// syncUser needs for the friend, score and session rows.
constexpr db::Sql kPlayerInsert{
    "player_insert",
    "INSERT INTO players (fbuid, first_name, last_name, num_coins, num_plays, total_plays, "
    "play_timestamp, infinite_plays, ads_removed, has_rated, liked_us, liked_game, "
    "connect_rewarded, last_install_reward, created_at, updated_at) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $15) RETURNING id"};
// The fbuid is not among the columns set, so a player's link to the network identity stays as it
// was inserted.
constexpr db::Sql kPlayerUpdate{
    "player_update",
    "UPDATE players SET first_name = $2, last_name = $3, num_coins = $4, num_plays = $5, "
    "total_plays = $6, play_timestamp = $7, infinite_plays = $8, ads_removed = $9, "
    "has_rated = $10, liked_us = $11, liked_game = $12, connect_rewarded = $13, "
    "last_install_reward = $14, updated_at = $15 WHERE id = $1"};
constexpr db::Sql kFriendsClear{"friends_clear", "DELETE FROM friends WHERE player_id = $1"};
// A friend id listed twice conflicts with its own first row and is skipped instead of failing the
// transaction.
constexpr db::Sql kFriendAdd{
    "friend_add",
    "INSERT INTO friends (player_id, friend_fbuid) VALUES ($1, $2) ON CONFLICT DO NOTHING"};
// One row per player and week. An equal score does not replace the stored one, so the earlier time
// stays and keeps its place among ties.
constexpr db::Sql kScoreSave{
    "score_save",
    "INSERT INTO scores (player_id, week, high_score, high_score_time) VALUES ($1, $2, $3, $4) "
    "ON CONFLICT (player_id, week) DO UPDATE SET high_score = excluded.high_score, "
    "high_score_time = excluded.high_score_time WHERE excluded.high_score > scores.high_score"};
constexpr db::Sql kScoreOfWeek{
    "score_of_week",
    "SELECT high_score, high_score_time FROM scores WHERE player_id = $1 AND week = $2"};
// The player and their friends who have a score in the week, best first; equal scores in the
// order they were reached. A friendship counts from either side: the network lists only friends
// who already play, so a player who synced before a friend began playing learns of them from the
// friend's own sync (verified with the friend's token), not only from their own next one.
constexpr db::Sql kWeekTable{
    "week_table",
    "SELECT p.fbuid, p.first_name, p.last_name, s.high_score, s.high_score_time "
    "FROM players p JOIN scores s ON s.player_id = p.id AND s.week = $2 WHERE p.id = $1 "
    "UNION "
    "SELECT p.fbuid, p.first_name, p.last_name, s.high_score, s.high_score_time "
    "FROM friends f JOIN players p ON p.fbuid = f.friend_fbuid "
    "JOIN scores s ON s.player_id = p.id AND s.week = $2 "
    "WHERE f.player_id = $1 AND p.id <> $1 "
    "UNION "
    "SELECT p.fbuid, p.first_name, p.last_name, s.high_score, s.high_score_time "
    "FROM players me JOIN friends f ON f.friend_fbuid = me.fbuid "
    "JOIN players p ON p.id = f.player_id "
    "JOIN scores s ON s.player_id = p.id AND s.week = $2 "
    "WHERE me.id = $1 AND p.id <> $1 "
    "ORDER BY 4 DESC, 5 ASC, 1 ASC"};

// ----- The player's record -----

struct Player {
    // Stays 0 for a player who is not stored yet; syncUser sets it from the insert's answer.
    int64_t id = 0;
    std::string fbuid, firstName, lastName;
    // playTimestamp is the start of the running spawn period, or 0 when the stock is full and
    // nothing is being counted.
    int64_t coins = 0, plays = 0, totalPlays = 0, playTimestamp = 0;
    bool infinitePlays = false, adsRemoved = false, hasRated = false;
    // Each of these marks a reward as paid and is not set back to false by the code here.
    bool likedUs = false, likedGame = false, connectRewarded = false;
    // When an install reward last paid, in the clock's seconds; 0 means it has not paid yet.
    int64_t lastInstallReward = 0;

    // The indexes follow PLAYER_COLUMNS, so only rows of the statements built with that macro may
    // be passed in.
    static Player from(const db::Row& r) {
        Player p;
        p.id = r.integer(0);
        p.fbuid = r.text(1);
        p.firstName = r.text(2);
        p.lastName = r.text(3);
        p.coins = r.integer(4);
        p.plays = r.integer(5);
        p.totalPlays = r.integer(6);
        p.playTimestamp = r.integer(7);
        p.infinitePlays = r.integer(8) != 0;
        p.adsRemoved = r.integer(9) != 0;
        p.hasRated = r.integer(10) != 0;
        p.likedUs = r.integer(11) != 0;
        p.likedGame = r.integer(12) != 0;
        p.connectRewarded = r.integer(13) != 0;
        p.lastInstallReward = r.integer(14);
        return p;
    }
};

// Flags are stored and sent as the integers 0 and 1; Player::from turns them back with a test
// against 0.
int64_t flag(bool b) { return b ? 1 : 0; }

// Division that rounds down instead of towards zero. For -7 and 2, the quotient is -3 with
// remainder -1, and since the signs differ it is lowered to -4. The divisor must not be 0.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Plays come back one per spawn period up to the stock, as on the device.
void regenerate(int64_t& plays, int64_t& stamp, bool infinite, int64_t now, int64_t maxPlays,
                int64_t spawn) {
    // An infinite player holds a full stock with no period running, which is the same state the
    // end of the function gives a full stock.
    if (infinite) {
        plays = maxPlays;
        stamp = 0;
        return;
    }
    // A stock that is short must have a period running, so a missing stamp starts one now. A stamp
    // ahead of the clock is pulled back to now, or the player would wait longer than one period.
    if (plays < maxPlays && (stamp == 0 || stamp > now)) stamp = now;
    if (stamp != 0) {
        // The difference is negative only for a full stock with a stamp ahead of now; rounding
        // down keeps periods below 0, nothing is added, and the stamp is cleared further down.
        const int64_t periods = floorDiv(now - stamp, spawn);
        if (periods > 0) {
            plays = std::min(plays + periods, maxPlays);
            // The stamp moves by whole periods, not to now, so the part of a period already waited
            // is kept. With a spawn of 600, 2 plays, a stock of 5, stamp 1000 and now 2500, two
            // periods pass: plays become 4 and the stamp 2200, leaving 300 seconds to the next
            // play.
            stamp += periods * spawn;
        }
    }
    // Also trims plays that went over the stock, such as those an invitation added.
    if (plays >= maxPlays) {
        plays = maxPlays;
        stamp = 0;
    }
}

// ----- Parameters -----

std::optional<int64_t> wholeNumber(const std::string& text) {
    // Twenty characters hold the longest value, -9223372036854775808. Longer text is refused even
    // if it is only padded with zeros.
    if (text.empty() || text.size() > 20) return std::nullopt;
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Both tests are needed: ec reports no digits or a value out of range, while ptr shows text
    // left over, as in "12a". A leading plus sign is refused too, since from_chars does not take
    // one.
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

// Exactly these four spellings count; "True" or "yes" gives no value, which flagValue reports as
// an error.
std::optional<bool> boolean(const std::string& text) {
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    return std::nullopt;
}

// Gives a method's reader typed access to the params[...] fields. The getters do not throw: they
// record an error and return 0, false or an empty text, so a reader runs to its end and handle
// must look at error() before using what was read.
class Params {
public:
    explicit Params(const Form& form) {
        for (const auto& [name, value] : form.fields) {
            // Seven characters of prefix, one bracket and a name of at least one character make
            // nine. For params[numCoins], 16 characters long, substr(7, 8) gives numCoins. Fields
            // of another shape are passed over.
            if (name.size() > 8 && name.starts_with("params[") && name.back() == ']') {
                const std::string key = name.substr(7, name.size() - 8);
                // A repeated name is refused even if the method does not read it. As this error is
                // set before a reader runs, fail does not replace it.
                if (!values_.emplace(key, value).second) error_ = "parameter " + key + " given twice";
            }
        }
    }

    const std::string& error() const { return error_; }

    // The range is inclusive at both ends. The 0 returned on failure may lie outside it, which
    // does no harm as long as error() is checked.
    int64_t integer(const std::string& name, int64_t min, int64_t max) {
        auto text = find(name);
        if (!text) return 0;
        auto v = wholeNumber(*text);
        if (!v || *v < min || *v > max) {
            fail(name + " must be a whole number from " + std::to_string(min) + " to " +
                 std::to_string(max));
            return 0;
        }
        return *v;
    }
    bool flagValue(const std::string& name) {
        auto text = find(name);
        if (!text) return false;
        auto v = boolean(*text);
        if (!v) fail(name + " must be true or false");
        return v.value_or(false);
    }
    std::string text(const std::string& name) {
        auto v = find(name);
        if (!v) return {};
        // Present but empty is an error of its own, so a reader that finished without error has a
        // text that is not empty.
        if (v->empty()) fail(name + " is empty");
        return *v;
    }

private:
    std::optional<std::string> find(const std::string& name) {
        auto it = values_.find(name);
        if (it == values_.end()) {
            fail("parameter " + name + " is missing");
            return std::nullopt;
        }
        return it->second;
    }
    void fail(std::string message) {
        // The first error is kept, so the reason names the earliest parameter that failed and not
        // a later one.
        if (error_.empty()) error_ = std::move(message);
    }

    std::map<std::string, std::string> values_;
    std::string error_;
};

// ----- Requests in flight -----

constexpr int64_t kMaxScore = 1'000'000'000'000'000;   // beyond any score a round can make
// Also the upper limit syncUserNoScores puts on numCoins and numPlays, which are not times.
constexpr int64_t kMaxTime = 253402300799;             // 9999-12-31
// Saves a write on closely spaced requests. The price is a last_seen up to 30 seconds behind: with
// requests at 0 and 29 the row still says 0, so the idle time counts from 0.
constexpr int64_t kTouchEverySeconds = 30;

// Thrown inside the transaction to undo it, then caught in handle. The code picks the message the
// client sees; the reason goes to out.reason and not into the body. It is not a std::exception, so
// it needs its own catch.
struct Refusal {
    int code;
    std::string reason;
};

struct Call {
    // From the request.
    const ApiKeyPair* key = nullptr;
    std::string method;
    std::string presentedToken;  // "" when the request carried none
    int64_t salt = 0;
    // One reading of the clock serves the whole request, so regeneration, score weeks and session
    // times agree with each other.
    int64_t now = 0;

    // Worked out in the transaction.
    std::string sessionToken;  // the token the answer carries
    // The key of the sessions table, where the token itself is not written.
    std::string sessionHash;
    std::optional<int64_t> playerId;
    std::string accessHash;
    // True when no presented session could be used and the transaction made one.
    bool sessionNew = false;
};

// A salt has to be new only within its scope, so two sessions may use the same number. Without a
// token, the callers of one API key share a scope.
std::string saltScope(const Call& call) {
    return call.presentedToken.empty() ? "key:" + call.key->apiKey
                                       : "session:" + sha256Hex(call.presentedToken);
}

// Text of another shape skips the session lookup and is treated like an unknown token: the request
// gets a new session.
bool isToken(const std::string& text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The text put into the answer for a code. Codes without a case, kServerError among them, read as
// a server error.
const char* messageOf(int code) {
    switch (code) {
        case kSuccess: return "Success";
        case kNotAuthorised: return "Not authorised";
        case kNoSuchMethod: return "No such method";
        case kNoSuchFormat: return "No such format";
        case kInvalidRequest: return "Invalid request";
        default: return "Server error";
    }
}

// Declared ahead because MethodBody and MethodSpec refer to it before its definition.
struct MethodContext;
using MethodBody = std::function<Json(MethodContext&)>;

struct MethodSpec {
    // Makes handle refuse the call when the session has no player, so the body may use
    // call.playerId without testing it.
    bool needsPlayer;
    /// Reads only: runs after the salt and the session are settled, in a transaction of its
    /// own that takes no write lock.
    bool readOnly;
    // Reads and checks the parameters before anything is touched.
    std::function<void(Params&, MethodContext&)> read;
    // Must be set, unlike read, which is left null by methods without parameters.
    MethodBody run;
};

struct MethodContext {
    // Still null while a reader runs, so readers may use the settings and the parameters but not
    // the database. The first three members are filled by position in handle and must keep their
    // order.
    db::Connection* c;  // set once the request has a connection
    const ServerSettings& settings;
    // A reference to handle's own Call, so a token or player id that a body sets here is what the
    // answer uses.
    Call& call;
    // Parameters as read.
    std::map<std::string, int64_t> numbers;
    std::map<std::string, bool> flags;
    std::string accessToken;
    // Filled by handle only for syncUserNoScores, after the Graph has accepted the access token.
    std::optional<GraphIdentity> identity;
    // A refusal decided inside the transaction (rolls it back).
    std::optional<Refusal> refusal;

    // Needs call.playerId to be set. A session whose player row is gone ends as a server error,
    // not as a refusal.
    Player loadPlayer() {
        db::Rows rows = c->run(kPlayerById, {*call.playerId});
        if (rows.empty()) throw db::Error("the session's player is gone", false);
        return Player::from(rows.front());
    }
    // The values stand in the order of kPlayerUpdate's $1 to $15. Each column is written, so p
    // must be a fully loaded record and not a partly filled one.
    void savePlayer(const Player& p) {
        c->run(kPlayerUpdate, {p.id, p.firstName, p.lastName, p.coins, p.plays, p.totalPlays,
                              p.playTimestamp, flag(p.infinitePlays), flag(p.adsRemoved),
                              flag(p.hasRated), flag(p.likedUs), flag(p.likedGame),
                              flag(p.connectRewarded), p.lastInstallReward, call.now});
    }
    void regen(Player& p) {
        regenerate(p.plays, p.playTimestamp, p.infinitePlays, call.now, settings.maxPlays,
                   settings.playSpawnTime);
    }
    /// The install rewards pay at most once per wait: true (and the wait starts again) when
    /// this one pays.
    bool takeInstallReward(Player& p) const {
        // With a wait of 3600 and a last reward at 1000, a call at 4599 is turned down and one at
        // 4600 pays. Both install methods share this stamp, so one paying makes the other wait.
        if (p.lastInstallReward != 0 && call.now - p.lastInstallReward < settings.rewards.installWaitSeconds) {
            return false;
        }
        p.lastInstallReward = call.now;
        return true;
    }
    /// A score's time is taken when it lies in the current week (and not ahead of the clock
    /// by more than the grace), or within the grace of now on either side of a week's end.
    bool scoreTimeAccepted(int64_t time) const {
        // With a grace of 300 and now 1000, a time of 1300 can pass and 1301 cannot. The last test
        // lets in a score made just before the week turned, and one stamped just after a turn that
        // the server has not reached yet.
        const int64_t grace = settings.scoreGraceSeconds;
        if (time > call.now + grace) return false;
        if (weekOf(time) == weekOf(call.now)) return true;
        return call.now - time <= grace;
    }
    // A player without a score this week is shown 0, with the current time as its time.
    Json userRecord(const Player& p) {
        int64_t highScore = 0;
        int64_t highScoreTime = call.now;
        db::Rows best = c->run(kScoreOfWeek, {p.id, weekOf(call.now)});
        if (!best.empty()) {
            highScore = best.front().integer(0);
            highScoreTime = best.front().integer(1);
        }
        return recordWith(p, highScore, highScoreTime);
    }
    // Takes the score from the caller because syncUser may answer with the device's own best
    // instead of the stored one. The record is an array holding one object.
    Json recordWith(const Player& p, int64_t highScore, int64_t highScoreTime) {
        return Json::array({Json{{"fbuid", p.fbuid},
                                 {"userID", p.id},
                                 {"numCoins", p.coins},
                                 {"numPlays", p.plays},
                                 {"totalPlays", p.totalPlays},
                                 {"playTimestamp", p.playTimestamp},
                                 {"highScore", highScore},
                                 {"highScoreTime", highScoreTime},
                                 {"firstname", p.firstName},
                                 {"surname", p.lastName},
                                 {"maxPlays", settings.maxPlays},
                                 {"playSpawnTime", settings.playSpawnTime},
                                 {"hasInfinitePlays", flag(p.infinitePlays)},
                                 {"adsRemoved", flag(p.adsRemoved)},
                                 {"hasRated", flag(p.hasRated)},
                                 {"gameSettings", Json::array({settings.gameSettings})}}});
    }
};

// Changes the player's record with `change` and answers the record afterwards.
MethodBody adjusting(std::function<void(Player&, MethodContext&)> change) {
    // Regeneration comes before the change, so the change sees the plays due by now and a stamp
    // that fits them. The body is meant for the writing transaction, where load and save belong
    // together.
    return [change = std::move(change)](MethodContext& m) {
        Player p = m.loadPlayer();
        m.regen(p);
        change(p, m);
        m.savePlayer(p);
        return m.userRecord(p);
    };
}

// Declared here because the table below names it before its body.
Json syncUser(MethodContext& m);

const std::map<std::string, MethodSpec>& methods() {
    // Built on the first call, which C++ makes safe between threads, and not deleted, so no
    // destructor runs at exit while a request might still use it. Names match exactly, including
    // case.
    static const auto* table = new std::map<std::string, MethodSpec>{
        {"getServerTime",
         {false, true, nullptr, [](MethodContext& m) { return Json(m.call.now); }}},
        {"checkSessionValid",
         {false, true,
          [](Params& p, MethodContext& m) { m.accessToken = p.text("accessToken"); },
          [](MethodContext& m) {
              // Needs a session that existed before this request, has a player, and was opened
              // with this same access token, compared by hash. Anything else answers false with a
              // success code, not a refusal.
              const bool valid = m.call.playerId && !m.call.sessionNew &&
                                 constantTimeEqual(sha256Hex(m.accessToken), m.call.accessHash);
              return Json(valid);
          }}},
        {"getChineseStoreLink",
         {false, true, nullptr,
          [](MethodContext& m) { return Json::array({Json{{"link", m.settings.storeLink}}}); }}},
        {"getAdProviders",
         {false, true, nullptr, [](MethodContext& m) { return m.settings.adProviders; }}},
        {"syncUserNoScores",
         {false, false,
          [](Params& p, MethodContext& m) {
              m.accessToken = p.text("accessToken");
              for (const char* name : {"numCoins", "numPlays", "playTimestamp", "highScore"}) {
                  // highScore has a limit of its own; the other three names in the list share
                  // kMaxTime.
                  m.numbers[name] = p.integer(name, 0, name == std::string("highScore") ? kMaxScore : kMaxTime);
              }
              m.numbers["highScoreTime"] = p.integer("highScoreTime", 0, kMaxTime);
              for (const char* name : {"infinitePlays", "adsRemoved", "hasRated", "hasUserID"}) {
                  m.flags[name] = p.flagValue(name);
              }
          },
          syncUser}},
        {"getHighScoresWithTimeNoNewScore",
         {true, true,
          [](Params& p, MethodContext& m) {
              m.numbers["weekNumber"] = p.integer("weekNumber", -100000, 100000);
          },
          [](MethodContext& m) {
              // 0 asks for the current week; other numbers, negative ones included, are used as
              // they are.
              const int64_t asked = m.numbers["weekNumber"];
              const int64_t week = asked == 0 ? weekOf(m.call.now) : asked;
              Json rows = Json::array();
              // UNION drops equal rows, so two friends who list each other appear once. Friends
              // without a score in the week are left out by the join.
              for (const db::Row& r : m.c->run(kWeekTable, {*m.call.playerId, week})) {
                  rows.push_back({{"fbuid", r.text(0)},
                                   {"first_name", r.text(1)},
                                   {"last_name", r.text(2)},
                                   {"highScore", r.integer(3)},
                                   {"highScoreTime", r.integer(4)}});
              }
              return rows;
          }}},
        {"saveScoreWithTime",
         {true, false,
          [](Params& p, MethodContext& m) {
              m.numbers["highScore"] = p.integer("highScore", 0, kMaxScore);
              m.numbers["highScoreTime"] = p.integer("highScoreTime", 0, kMaxTime);
          },
          [](MethodContext& m) {
              const int64_t score = m.numbers["highScore"];
              const int64_t time = m.numbers["highScoreTime"];
              if (!m.scoreTimeAccepted(time)) {
                  // handle sees the refusal once the body returns and rolls the transaction back;
                  // the empty value returned here is not used.
                  m.refusal = Refusal{kInvalidRequest, "highScoreTime is outside the current week"};
                  return Json();
              }
              // A score of 0 is accepted but not stored, so it does not put the player into the
              // week's table. The week comes from the score's own time, which within the grace may
              // be the week before.
              if (score > 0) m.c->run(kScoreSave, {*m.call.playerId, weekOf(time), score, time});
              return Json(true);
          }}},
        {"playedGameWithCoins",
         {true, false,
          [](Params& p, MethodContext& m) {
              m.numbers["freePlay"] = p.integer("freePlay", 0, 1);
              m.numbers["coinsSpent"] = p.integer("coinsSpent", 0, m.settings.maxCoinsPerReport);
          },
          adjusting([](Player& p, MethodContext& m) {
              const bool free = m.numbers["freePlay"] == 1 || p.infinitePlays;
              if (!free) {
                  // A full stock has no period running, so the first play taken from it starts
                  // one. With a stock of 5, 5 plays become 4 with the stamp at now; 3 become 2 and
                  // keep the stamp, or each game would push the next play back.
                  if (p.plays >= m.settings.maxPlays) p.playTimestamp = m.call.now;
                  p.plays = std::max<int64_t>(0, p.plays - 1);
              }
              ++p.totalPlays;
              // Spending stops at what the player has: 50 spent out of 30 leaves 0, not a negative
              // balance.
              p.coins -= std::min(m.numbers["coinsSpent"], p.coins);
          })}},
        {"gameFinished",
         {true, false,
          [](Params& p, MethodContext& m) {
              m.numbers["coinReward"] = p.integer("coinReward", 0, m.settings.maxCoinsPerReport);
          },
          adjusting([](Player& p, MethodContext& m) { p.coins += m.numbers["coinReward"]; })}},
        {"ratedApp",
         {true, false, nullptr, adjusting([](Player& p, MethodContext& m) {
              if (p.hasRated) return;  // the rating pays once
              p.hasRated = true;
              p.plays = std::max(p.plays, m.settings.maxPlays);
              // A full stock goes with a stamp of 0, as regenerate leaves it.
              p.playTimestamp = 0;
          })}},
        {"ratedAppForCoins",
         {true, false, nullptr, adjusting([](Player& p, MethodContext& m) {
              // Shares hasRated with ratedApp, so whichever of the two is called first pays and
              // the other then changes nothing.
              if (p.hasRated) return;
              p.hasRated = true;
              p.coins += m.settings.rewards.rateCoins;
          })}},
        {"installApp",
         {true, false, nullptr, adjusting([](Player& p, MethodContext& m) {
              if (!m.takeInstallReward(p)) return;
              p.plays = std::max(p.plays, m.settings.maxPlays);
              p.playTimestamp = 0;
          })}},
        {"installAppForCoins",
         {true, false, nullptr, adjusting([](Player& p, MethodContext& m) {
              if (!m.takeInstallReward(p)) return;
              p.coins += m.settings.rewards.installCoins;
          })}},
        {"invitedFriend",
         {true, false, nullptr, adjusting([](Player& p, MethodContext& m) {
              // Not limited to the stock, as on the device; the next regeneration trims it.
              p.plays += m.settings.rewards.invitePlays;
          })}},
        {"invitedFriendForCoins",
         {true, false, nullptr, adjusting([](Player& p, MethodContext& m) {
              p.coins += m.settings.rewards.inviteCoins;
          })}},
        {"likedUsForCoins",
         {true, false, nullptr, adjusting([](Player& p, MethodContext& m) {
              if (p.likedUs) return;  // each page pays once
              p.likedUs = true;
              p.coins += m.settings.rewards.likeCoins;
          })}},
        {"likedGameForCoins",
         {true, false, nullptr, adjusting([](Player& p, MethodContext& m) {
              // Pays the same amount as likedUs but has its own flag, so a player can get both.
              if (p.likedGame) return;
              p.likedGame = true;
              p.coins += m.settings.rewards.likeCoins;
          })}},
    };
    return *table;
}

// The merge of what the device sends with what is stored (docs/server.md has the table):
// counts never go down, entitlements are never taken away, a best of the current week is
// kept, and the connect reward is paid once per player.
Json syncUser(MethodContext& m) {
    // Relies on handle having set the identity. Names, fbuid and friends come from the Graph's
    // answer, not from the device's parameters.
    const GraphIdentity& who = *m.identity;
    const ServerSettings& s = m.settings;
    const int64_t now = m.call.now;

    // The device's plays are capped at the stock and brought up to now by the same rule as the
    // stored ones; otherwise two counts taken at different moments would be compared.
    int64_t sentPlays = std::min(m.numbers["numPlays"], s.maxPlays);
    int64_t sentStamp = std::min(m.numbers["playTimestamp"], now);
    regenerate(sentPlays, sentStamp, m.flags["infinitePlays"], now, s.maxPlays, s.playSpawnTime);

    db::Rows rows = m.c->run(kPlayerByFbuid, {who.id});
    Player p;
    const bool known = !rows.empty();
    if (known) {
        p = Player::from(rows.front());
        m.regen(p);
    } else {
        p.fbuid = who.id;
        p.plays = 0;
    }
    p.firstName = who.firstName;
    p.lastName = who.lastName;
    // The larger balance wins, not the sum: 120 stored and 100 sent stay 120, so repeating a sync
    // adds no coins.
    p.coins = std::max(p.coins, m.numbers["numCoins"]);
    // Plays and stamp are taken as a pair, since the stamp times the next play of that count.
    // Mixing one side's plays with the other's stamp could grant or lose part of a period.
    if (!known || sentPlays > p.plays) {
        p.plays = sentPlays;
        p.playTimestamp = sentStamp;
    } else if (sentPlays == p.plays && sentStamp != 0 &&
               (p.playTimestamp == 0 || sentStamp < p.playTimestamp)) {
        // With equal plays the earlier stamp wins, as it brings the next play sooner. With a spawn
        // of 600, a stored 1000 and a sent 940, the next play comes at 1540 instead of 1600.
        p.playTimestamp = sentStamp;
    }
    p.infinitePlays = p.infinitePlays || m.flags["infinitePlays"];
    p.adsRemoved = p.adsRemoved || m.flags["adsRemoved"];
    // A device that reports a rating closes both rating rewards for this player, without paying
    // them here.
    p.hasRated = p.hasRated || m.flags["hasRated"];
    // A new record starts with this false, so a first sync always comes through here: it adds the
    // coins, fills the stock and stops the period.
    if (!p.connectRewarded) {
        p.connectRewarded = true;
        p.coins += s.rewards.connectCoins;
        p.plays = std::max(p.plays, s.maxPlays);
        p.playTimestamp = 0;
    }
    m.regen(p);

    if (known) {
        m.savePlayer(p);
    } else {
        // The values follow kPlayerInsert's $1 to $15. They match savePlayer's, except that the
        // fbuid stands where the id does there.
        db::Rows id = m.c->run(kPlayerInsert,
                              {p.fbuid, p.firstName, p.lastName, p.coins, p.plays, p.totalPlays,
                               p.playTimestamp, flag(p.infinitePlays), flag(p.adsRemoved),
                               flag(p.hasRated), flag(p.likedUs), flag(p.likedGame),
                               flag(p.connectRewarded), p.lastInstallReward, now});
        p.id = id.front().integer(0);
    }

    // The list is replaced as a whole, so someone no longer in the Graph's answer disappears from
    // this player's rows. It has to follow the insert, which supplies p.id for a new player.
    m.c->run(kFriendsClear, {p.id});
    for (const std::string& friendId : who.friendIds) {
        if (friendId != p.fbuid) m.c->run(kFriendAdd, {p.id, friendId});
    }

    // A best the device made this week (online or not) joins the week's table.
    const int64_t sentScore = m.numbers["highScore"];
    const int64_t sentTime = m.numbers["highScoreTime"];
    // Unlike saveScoreWithTime, a time outside the window is passed over without a refusal, so an
    // old best does not block the sync.
    if (sentScore > 0 && m.scoreTimeAccepted(sentTime)) {
        m.c->run(kScoreSave, {p.id, weekOf(sentTime), sentScore, sentTime});
    }

    // The session becomes the player's under a fresh token.
    m.c->run(kSessionDelete, {m.call.sessionHash});
    // handle takes the answer's token from call.sessionToken after the commit, so the client
    // receives this one and the token it presented stops working.
    m.call.sessionToken = randomToken();
    m.call.sessionHash = sha256Hex(m.call.sessionToken);
    // The hash of the access token is what checkSessionValid later compares with.
    m.c->run(kSessionInsert, {m.call.sessionHash, m.call.key->apiKey, p.id,
                             sha256Hex(m.accessToken), now});
    m.call.playerId = p.id;

    // Read after the save above, so a best just sent is already counted, and a higher stored one
    // wins over it.
    db::Rows best = m.c->run(kScoreOfWeek, {p.id, weekOf(now)});
    if (!best.empty()) return m.recordWith(p, best.front().integer(0), best.front().integer(1));
    // No best this week: a device whose best belongs to a week that is over keeps it, so
    // that it shows that week's final results; otherwise the week starts now at 0.
    if (sentTime > 0 && weekOf(sentTime) < weekOf(now)) return m.recordWith(p, sentScore, sentTime);
    // A time from the current week is returned as sent with a score of 0; otherwise the current
    // time is used.
    return m.recordWith(p, 0, sentTime > 0 && weekOf(sentTime) == weekOf(now) ? sentTime : now);
}

}  // namespace

Backend::Backend(db::Database& database, const ServerClock& clock, const GraphClient& graph,
                 ServerSettings settings, std::vector<ApiKeyPair> keys)
    : db_(database), clock_(clock), graph_(graph), settings_(std::move(settings)), keys_(std::move(keys)) {}

// The checks run in a fixed order and the first that fails decides the answer. Up to the try block
// nothing has touched the database; inside it, refusals and exceptions become answers with a code.
Outgoing Backend::handle(const IncomingRequest& request) {
    const auto started = std::chrono::steady_clock::now();
    Outgoing out;
    std::optional<std::string> answerToken;
    Json payload;

    // Fills the envelope from the variables as they stand at the call, so out.httpStatus, payload
    // and answerToken must be set before it. The payload is sent only with success, and the token
    // is null unless answerToken was set.
    auto finish = [&](int code, std::string reason = {}) {
        out.code = code;
        out.reason = std::move(reason);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        out.body = Json{{"responseCode", code},
                        {"responseMessage", messageOf(code)},
                        {"payload", code == kSuccess ? payload : Json()},
                        {"sessionToken", answerToken ? Json(*answerToken) : Json()},
                        {"requestProcessingTime", seconds},
                        {"requestedMethod", out.method}};
        return out;
    };

    // The path: /b2.2/<api key>/<method>.<format>
    constexpr std::string_view kPrefix = "/b2.2/";
    const std::string& path = request.path;
    // For /b2.2/KEY/getServerTime.json the prefix is 6 long and the slash is found at 9, so the
    // key is the 3 characters between and the rest is the file. A path shorter than the prefix
    // finds no slash and is refused.
    const std::size_t slash = path.find('/', kPrefix.size());
    if (!path.starts_with(kPrefix) || slash == std::string::npos ||
        path.find('/', slash + 1) != std::string::npos) {
        out.httpStatus = 404;
        return finish(kNoSuchMethod, "not a backend path");
    }
    const std::string apiKey = path.substr(kPrefix.size(), slash - kPrefix.size());
    const std::string file = path.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    // Without a dot, substr takes the whole name as the method, and the empty format is refused
    // later on.
    const std::string method = file.substr(0, dot);
    const std::string format = dot == std::string::npos ? "" : file.substr(dot + 1);
    // Only names from the table are copied, so unknown text from the path is not echoed in
    // requestedMethod.
    if (methods().count(method)) out.method = method;

    Call call;
    // The loop does not stop at a match, so its length does not depend on which key fits. call.key
    // points into keys_, which must not change while a request is running.
    for (const ApiKeyPair& k : keys_) {
        if (constantTimeEqual(k.apiKey, apiKey)) call.key = &k;
    }
    if (!call.key) return finish(kNotAuthorised, "unknown API key");
    if (request.httpMethod != "POST") return finish(kInvalidRequest, "not a POST");
    if (request.bodyTooLarge || request.body.size() > kMaxBodyBytes) {
        out.httpStatus = 413;
        return finish(kInvalidRequest, "body over 64 KB");
    }
    // Only the beginning is compared, so a charset after the type is accepted.
    if (!request.contentType.starts_with("application/x-www-form-urlencoded")) {
        return finish(kInvalidRequest, "body is not a form");
    }
    FormResult parsed = parseForm(request.body, FormLimits{});
    if (!parsed.form) return finish(kInvalidRequest, "form: " + parsed.error);
    const Form& form = *parsed.form;

    // The signature: MD5 of the secret key followed by the salt's digits.
    const std::string* salt = form.find("salt");
    const std::string* hashed = form.find("hashedKey");
    // A repeated field would leave open which value was signed and which is recorded, so exactly
    // one of each is required.
    if (!salt || form.count("salt") != 1) return finish(kNotAuthorised, "no single salt");
    if (!hashed || form.count("hashedKey") != 1) return finish(kNotAuthorised, "no single hashedKey");
    const auto saltNumber = wholeNumber(*salt);
    if (!saltNumber || *saltNumber < 1 || salt->front() == '+' || salt->front() == '-') {
        return finish(kNotAuthorised, "salt is not a positive number");
    }
    // The digits are hashed as sent but recorded as a number: 007 is signed as "007" yet stored as
    // 7, so it counts as the same salt as 7.
    if (!constantTimeEqual(md5Hex(call.key->secretKey + *salt), *hashed)) {
        return finish(kNotAuthorised, "wrong hashedKey");
    }
    call.salt = *saltNumber;

    auto entry = methods().find(method);
    if (entry == methods().end()) return finish(kNoSuchMethod, "no such method");
    if (format != "json") return finish(kNoSuchFormat, "no such format");
    call.method = method;

    // An empty sessionToken has the same effect as none, since the later steps only test for an
    // empty text.
    if (const std::string* token = form.find("sessionToken")) {
        if (form.count("sessionToken") != 1) return finish(kInvalidRequest, "sessionToken twice");
        call.presentedToken = *token;
    }

    MethodContext m{nullptr, settings_, call};
    Params params(form);
    if (entry->second.read) entry->second.read(params, m);
    // Bad parameters end the request here, before the salt is recorded, so the same salt can still
    // be used for a corrected request.
    if (!params.error().empty()) return finish(kInvalidRequest, params.error());

    call.now = clock_.now();
    const std::string scope = saltScope(call);
    try {
        if (method == "syncUserNoScores") {
            {
                // A replay is refused before the Graph is asked; the insert below decides races.
                db::Database::Lease lease = db_.acquire();
                if (!lease->run(kSaltSeen, {scope, call.salt, call.now - kSaltWindowSeconds}).empty()) {
                    return finish(kNotAuthorised, "salt reused");
                }
            }
            // No database connection is held while the Graph answers.
            GraphCheck check = graph_.check(m.accessToken);
            // Only a token the Graph turns down is the caller's fault; other failures are reported
            // as a server error. In both cases the salt has not been recorded yet.
            if (check.outcome == GraphCheck::Outcome::refused) return finish(kNotAuthorised, check.reason);
            if (check.outcome != GraphCheck::Outcome::ok) return finish(kServerError, check.reason);
            m.identity = std::move(check.identity);
            // The Graph call may have taken a while, so the clock is read again and the merge and
            // the new session use the later time.
            call.now = clock_.now();
        }

        db::Database::Lease lease = db_.acquire();
        db::Connection& c = *lease;
        m.c = &c;
        std::optional<Refusal> refused;
        db::transaction(c, true, [&] {
            // Clears whatever an earlier pass through this body may have left, so it gives the
            // same result if db::transaction runs it again. The empty sessionToken matters most,
            // as it is what later calls for a new session.
            refused.reset();
            m.refusal.reset();
            call.sessionToken.clear();
            call.sessionHash.clear();
            call.playerId.reset();
            call.accessHash.clear();
            call.sessionNew = false;
            // An empty result means the salt was seen within the window. Being inside the
            // transaction, this settles the case of two equal requests arriving together: one gets
            // the row and the other is refused.
            if (c.run(kSaltInsert, {scope, call.salt, call.now, call.now - kSaltWindowSeconds}).empty()) {
                refused = Refusal{kNotAuthorised, "salt reused"};
                throw Refusal(*refused);
            }
            // The session: the one presented while it is known, for this key and not idle for
            // too long; else a new one without a player.
            if (isToken(call.presentedToken)) {
                const std::string hash = sha256Hex(call.presentedToken);
                db::Rows rows = c.run(kSessionFind, {hash});
                if (!rows.empty()) {
                    const db::Row& r = rows.front();
                    const int64_t lastSeen = r.integer(3);
                    // With an idle limit of 3600 and a last_seen of 1000, the session still holds
                    // at 4599 and has ended at 4600.
                    if (r.text(0) == call.key->apiKey &&
                        call.now - lastSeen < settings_.sessionIdleSeconds) {
                        call.sessionToken = call.presentedToken;
                        call.sessionHash = hash;
                        // A session opened without a player has a null here, and playerId stays
                        // unset.
                        if (!r.isNull(1)) call.playerId = r.integer(1);
                        call.accessHash = r.text(2);
                        if (call.now - lastSeen >= kTouchEverySeconds) c.run(kSessionTouch, {hash, call.now});
                    } else {
                        c.run(kSessionDelete, {hash});
                    }
                }
            }
            if (call.sessionToken.empty()) {
                call.sessionNew = true;
                call.sessionToken = randomToken();
                call.sessionHash = sha256Hex(call.sessionToken);
                // The two empty values leave the player and the access hash unset until a sync
                // opens a session that has them.
                c.run(kSessionInsert, {call.sessionHash, call.key->apiKey, Value{}, Value{}, call.now});
            }
            // Throwing also takes back a session made just above, and the answer then carries no
            // token for it.
            if (entry->second.needsPlayer && !call.playerId) {
                refused = Refusal{kNotAuthorised, "the session has no player"};
                throw Refusal(*refused);
            }
            // Returning commits the salt and the session. If the reading that follows fails, they
            // stay recorded.
            if (entry->second.readOnly) return;
            payload = entry->second.run(m);
            if (m.refusal) {
                refused = m.refusal;
                throw Refusal(*refused);
            }
        });
        if (entry->second.readOnly) db::transaction(c, false, [&] { payload = entry->second.run(m); });
        // Set only once the work has been committed, so a failed request does not hand out a token
        // whose row was rolled back.
        answerToken = call.sessionToken;
        out.detail = call.playerId ? "player " + std::to_string(*call.playerId) : "no player";
        if (call.sessionNew) out.detail += ", new session";
        return finish(kSuccess);
    } catch (const Refusal& r) {
        payload = Json();
        return finish(r.code, r.reason);
    } catch (const db::Error& e) {
        payload = Json();
        // The exception's text goes to out.reason, while the client only reads the general message
        // for the code.
        return finish(kServerError, e.what());
    } catch (const std::exception& e) {
        payload = Json();
        return finish(kServerError, e.what());
    }
}

// Housekeeping that handle does not depend on, since it checks the ages of salts and sessions
// itself. Both deletes share one transaction and one reading of the clock.
void Backend::sweep() {
    const int64_t now = clock_.now();
    db::Database::Lease lease = db_.acquire();
    db::transaction(*lease, true, [&] {
        lease->run(kSweepSalts, {now - kSaltWindowSeconds});
        // The bound is strict. With an idle limit of 3600 and now 5000, a session last seen at
        // 1400 is already refused by handle but is deleted only by a later sweep.
        lease->run(kSweepSessions, {now - settings_.sessionIdleSeconds});
    });
}

}  // namespace server
