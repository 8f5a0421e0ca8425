#pragma once
// The player's profile: coins, plays and their regeneration, this week's best score, the
// Facebook identity, the entitlement and reward flags, and the rotation of the requests put to
// the player after a round. Screens read the fields directly; the operations below are where
// coins, plays, their times, the score and the reward flags change, and each of them saves the
// profile whole when it changes any of those. Each economic event is reported to the backend.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/system/json.hpp"

namespace game {

struct Edition;
class FileEncrypter;
class GameDetails;

class PlayerDetails {
public:
    /// The backend methods the profile reports to. Each is sent without a completion handler
    /// and its answer is not used; a failed report changes nothing locally.
    class Reports {
    public:
        virtual ~Reports() = default;
        virtual void gameFinished(int64_t coinReward) = 0;
        virtual void saveScoreWithTime(int64_t highScore, int64_t highScoreTime) = 0;
        /// `freePlay` is 1 when the round used up no play, else 0.
        virtual void playedGameWithCoins(int freePlay, int64_t coinsSpent) = 0;
        virtual void ratedApp() = 0;
        virtual void ratedAppForCoins() = 0;
        virtual void installApp() = 0;
        virtual void installAppForCoins() = 0;
        virtual void likedUsForCoins() = 0;
        virtual void likedGameForCoins() = 0;
        virtual void invitedFriend() = 0;
        virtual void invitedFriendForCoins() = 0;
    };

    /// What the store edition fixes for the profile.
    struct Tunables {
        int64_t initialCoins = 0;
        bool infinitePlays = false;
        bool removeAds = false;
        /// The edition has no Facebook: a loaded profile never uses it.
        bool removeFacebook = false;

        /// The profile's part of the edition's tunables.
        static Tunables of(const Edition& edition);
    };

    /// The names a profile carries until Facebook gives real ones, in the language of the
    /// first launch (the texts of the keys YOUR and SCORE).
    struct DefaultNames {
        std::string forename = "Your";
        std::string surname = "Score";
    };

    /// What the profile works with. The references must outlive the profile.
    struct Services {
        const FileEncrypter& encrypter;
        Reports& reports;
        /// Takes the round tuning values of the backend's user record.
        GameDetails& gameDetails;
        /// The game's current time: server-corrected whole UTC seconds.
        std::function<int64_t()> utcTime;
        /// Posts a new weekly best to the player's Facebook scores; empty until the social
        /// network client is wired in.
        std::function<void(int64_t score)> postScoreToFacebook = {};
        /// The device clock in whole seconds (getLocalTime of UtcTime), which times the
        /// install offer; the game's time when empty.
        std::function<int64_t()> localTime = {};
    };

    /// The requests the game summary may put to the player after a round.
    enum class Pester { showAd, rateGame, likeUs, likeGame };
    /// "showAd", "rateGame", "likeUs" or "likeGame".
    static std::string_view pesterName(Pester pester);

    static constexpr const char* kSaveFile = "1.bin";
    static constexpr int64_t kDefaultMaxPlays = 5;
    static constexpr int64_t kDefaultPlaySpawnTime = 600;  // seconds for one play to come back
    static constexpr int kPesterInterval = 3;               // rounds between two requests
    static constexpr int64_t kRateCoins = 100;
    static constexpr int64_t kInstallCoins = 100;
    static constexpr int64_t kLikeCoins = 50;
    static constexpr int64_t kInvitePlays = 1;
    static constexpr int64_t kInviteCoins = 5;

    /// A profile with the defaults of `tunables`, named `names`.
    PlayerDetails(Services services, Tunables tunables, DefaultNames names);

    // ----- Fields (read by every screen; see the operations for how they change) -----

    /// Facebook user id exactly as the backend's user record gives it (number or text);
    /// null when the record gave none.
    engine::Json fbuid = 0;
    /// Backend user id, as received; not saved.
    engine::Json userID = 0;
    int64_t numCoins = 0;
    int64_t numPlays = kDefaultMaxPlays;
    int64_t maxPlays = kDefaultMaxPlays;
    int64_t playSpawnTime = kDefaultPlaySpawnTime;
    /// Start of the current regeneration period (UTC seconds); 0 while none runs.
    int64_t playTimestamp = 0;
    int64_t totalPlays = 0;
    int64_t highScore = 0;
    int64_t highScoreTime = 0;
    /// End of the week of highScoreTime; 0 while the final results are being opened.
    int64_t highScoreEndTime = 0;
    /// Last week's final results are due (set on load).
    bool showScores = false;
    /// The week whose final results are to be shown.
    std::optional<int64_t> showScoresWeek;
    std::string forename;
    std::string surname;
    bool infinitePlays = false;
    bool adsRemoved = false;
    bool hasRated = false;
    bool usingFacebook = false;
    /// The maker's page was liked and paid for; saved, so it is paid once.
    bool likesUs = false;
    /// The game's page was liked and paid for; saved, so it is paid once.
    bool likesGame = false;
    /// Device-clock seconds at which the install offer was last taken (the ad link opened and
    /// paid); 0 when never. Saved, so the ten-hour wait outlasts a relaunch.
    int64_t installedTime = 0;
    int nextPesterID = 0;
    /// The instructions have not been shown yet.
    bool newSave = true;
    /// The Facebook access token; a secret, never saved or logged.
    std::optional<std::string> facebookToken;
    std::optional<int64_t> facebookTokenExpiry;

    // ----- Operations -----

    /// Writes the save file from the current fields. False when it could not be written.
    bool saveLocally();
    /// Fills the fields from the save file once at start-up. Without a file the defaults are
    /// written at once; a file that cannot be descrambled or parsed, or holds no record, is
    /// moved aside and the defaults stand (and are written). In a readable record each value
    /// that is missing or unusable keeps its default alone, named in one log line, and the
    /// rest is taken. The loaded state is not written back. A file that is there but cannot
    /// be opened (a permission) stays where it is, said in one log line, and the defaults
    /// stand without being saved for the rest of the run (saveLocally() answers false).
    void loadLocally();
    /// Applies the answer of the backend's syncUserNoScores (a list whose first record is the
    /// player's user record), marks the player connected and saves. False, with nothing
    /// changed, when the answer holds no user record.
    bool setFromResponse(const engine::Json& answer);
    /// A round starts: uses a play unless `freePlay` or infinite plays, counts it, takes the
    /// coins spent on power-ups (never more than the player owns), reports and saves.
    void playedGameWithCoins(bool freePlay, int64_t coinsSpent);
    /// Gives back the plays regenerated since the last period began, or starts a period now
    /// where one should be running; saves when either changed plays or their period. Answers
    /// the seconds until the next play, 0 when plays are full.
    int64_t updatePlays();
    /// A round ended: adds `coinsWon`, records `score` when it beats this week's best
    /// (strictly), reports and saves. Answers whether the score is a new high score.
    bool gameFinished(int64_t coinsWon, int64_t score);

    /// Rated the game for plays: hasRated, full plays.
    void justRated();
    /// Rated the game for coins: hasRated, 100 coins.
    void justRatedForCoins();
    /// Installed a promoted game for plays: full plays.
    void installApp();
    /// Installed a promoted game for coins: 100 coins.
    void installAppForCoins();
    /// The maker's page is liked: likesUs, 50 coins.
    void justLikedUsForCoins();
    /// The game's page is liked: likesGame, 50 coins.
    void justLikedGameForCoins();
    /// A friend invitation went out from the home screen: one more play, even above maxPlays
    /// (the next updatePlays takes it back to the maximum). Invitations pay only in
    /// social-network mode: out of it nothing changes, nothing is reported and the answer is
    /// false.
    bool invitedFriend();
    /// A friend invitation went out from the coin offers: 5 coins; only in social-network
    /// mode, as invitedFriend.
    bool invitedFriendForCoins();

    /// Last week's final results are being shown: the player's new week starts now (best 0,
    /// set now, ending at the next week boundary after now) and is saved.
    void startNewWeek();

    /// Every third call may answer a request to put to the player; consecutive requests take
    /// turns. Nothing once every request has been granted. Saves nothing.
    std::optional<Pester> getPester();

    /// The seconds until the next play, as found by the last updatePlays().
    int64_t secondsToNextPlay() const { return remaining_; }

    /// The object written to the save file: the 15 fields every reader knows, and the three
    /// that keep offers paid once (likesUs, likesGame, installedTime), which older files lack.
    engine::Json saveRecord() const;

private:
    // Takes every usable value of a save record object; answers the keys that kept their
    // defaults because they were missing or unusable.
    std::vector<std::string> applySaveRecord(const engine::Json& record);
    // The end of the week that holds `time` (0 counts from now).
    int64_t weekEndOf(int64_t time) const;
    int64_t localTime() const;
    // The one place where a new weekly best goes out to the social network.
    void postScoreToFacebook(int64_t score);

    Services services_;
    Tunables tunables_;

    int pesterCountdown_ = kPesterInterval;
    int64_t remaining_ = 0;
};

}  // namespace game
