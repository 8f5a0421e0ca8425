#include "game/gameScripts/playerDetails.hpp"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <limits>

#include "engine/core/log.hpp"
#include "game/config/edition.hpp"
#include "game/gameScripts/gameDetails.hpp"
#include "game/scripts/fileEncrypter.hpp"
#include "game/scripts/utcTime.hpp"

namespace game {

namespace {

constexpr int kPesterCount = 4;

constexpr const char* kCountKeys[] = {"numCoins",      "numPlays",  "totalPlays",
                                      "playTimestamp", "highScore", "highScoreTime"};
constexpr const char* kFlagKeys[] = {"infinitePlays", "adsRemoved", "hasRated", "usingFacebook",
                                     "newSave"};

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

std::optional<int64_t> fromDouble(double d) {
    // Past about 9.2e18 a double no longer converts to int64_t.
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) return std::nullopt;
    return static_cast<int64_t>(std::floor(d));
}

// A whole number from a JSON number or a numeric text (the backend sends either); nothing for
// anything else.
std::optional<int64_t> anyWholeNumber(const engine::Json& value) {
    if (value.is_number_unsigned()) {
        uint64_t u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<int64_t>();
    if (value.is_number_float()) return fromDouble(value.get<double>());
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        const char* begin = text.data();
        const char* end = begin + text.size();
        while (begin < end && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
        while (end > begin && std::isspace(static_cast<unsigned char>(end[-1]))) --end;
        if (begin < end && *begin == '+') ++begin;
        int64_t whole = 0;
        if (auto [p, ec] = std::from_chars(begin, end, whole); ec == std::errc() && p == end) {
            return whole;
        }
        double d = 0;
        if (auto [p, ec] = std::from_chars(begin, end, d); ec == std::errc() && p == end) {
            return fromDouble(d);
        }
    }
    return std::nullopt;
}

// Counts and times are held within +-2^53, the whole numbers a double (and so any JSON peer)
// keeps exactly. No count or time of the game comes near, and below it the arithmetic on
// plays, periods and weeks cannot overflow whatever a file or the backend said.
constexpr int64_t kLargestWholeNumber = int64_t{1} << 53;

std::optional<int64_t> wholeNumber(const engine::Json& value) {
    std::optional<int64_t> n = anyWholeNumber(value);
    if (n) n = std::clamp(*n, -kLargestWholeNumber, kLargestWholeNumber);
    return n;
}

// A member of the backend's user record as a number; missing or not numeric counts as 0.
int64_t recordNumber(const engine::Json& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end()) return 0;
    return wholeNumber(*it).value_or(0);
}

// A flag of the backend's user record: set when it converts to the number 1.
bool recordFlag(const engine::Json& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    return wholeNumber(*it) == 1;
}

// A member copied as it is; null stands for a member the record did not give.
engine::Json recordValue(const engine::Json& record, const char* key) {
    auto it = record.find(key);
    return it == record.end() ? engine::Json() : *it;
}

}  // namespace

std::string_view PlayerDetails::pesterName(Pester pester) {
    switch (pester) {
        case Pester::showAd: return "showAd";
        case Pester::rateGame: return "rateGame";
        case Pester::likeUs: return "likeUs";
        case Pester::likeGame: return "likeGame";
    }
    return "";
}

PlayerDetails::Tunables PlayerDetails::Tunables::of(const Edition& edition) {
    return {.initialCoins = edition.initialCoins,
            .infinitePlays = edition.infinitePlays,
            .removeAds = edition.removeAds,
            .removeFacebook = edition.removeFacebook};
}

PlayerDetails::PlayerDetails(Services services, Tunables tunables, DefaultNames names)
    : numCoins(tunables.initialCoins),
      forename(std::move(names.forename)),
      surname(std::move(names.surname)),
      infinitePlays(tunables.infinitePlays),
      adsRemoved(tunables.removeAds),
      services_(std::move(services)),
      tunables_(tunables) {}

engine::Json PlayerDetails::saveRecord() const {
    engine::Json record = engine::Json::object();
    if (!fbuid.is_null()) record["fbuid"] = fbuid;
    record["forename"] = forename;
    record["surname"] = surname;
    record["numCoins"] = numCoins;
    record["numPlays"] = numPlays;
    record["totalPlays"] = totalPlays;
    record["playTimestamp"] = playTimestamp;
    record["highScore"] = highScore;
    record["highScoreTime"] = highScoreTime;
    record["infinitePlays"] = infinitePlays;
    record["adsRemoved"] = adsRemoved;
    record["hasRated"] = hasRated;
    record["usingFacebook"] = usingFacebook;
    record["newSave"] = newSave;
    record["nextPesterID"] = nextPesterID;
    return record;
}

bool PlayerDetails::saveLocally() {
    return services_.encrypter.encodeAndSave(saveRecord(), kSaveFile);
}

void PlayerDetails::loadLocally() {
    FileEncrypter::ReadResult file = services_.encrypter.read(kSaveFile);
    if (file.status == FileEncrypter::ReadStatus::missing) {
        saveLocally();
        return;
    }
    std::optional<std::string> problem;
    if (file.status == FileEncrypter::ReadStatus::unreadable) {
        problem = file.problem;
    } else {
        problem = applySaveRecord(*file.record);
    }
    if (problem) {
        // The defaults stand. Once the bad file is out of the way this is a first launch, so
        // they are written at once; a file that could not be moved is left for the next save.
        if (services_.encrypter.setAside(kSaveFile, *problem)) saveLocally();
    }
}

std::optional<std::string> PlayerDetails::applySaveRecord(const engine::Json& record) {
    if (!record.is_object()) return "not an object";

    int64_t counts[std::size(kCountKeys)] = {};
    for (std::size_t i = 0; i < std::size(kCountKeys); ++i) {
        auto it = record.find(kCountKeys[i]);
        if (it == record.end()) return std::string(kCountKeys[i]) + " is missing";
        std::optional<int64_t> n = wholeNumber(*it);
        if (!n) return std::string(kCountKeys[i]) + " is not a number";
        counts[i] = *n;
    }
    bool flags[std::size(kFlagKeys)] = {};
    for (std::size_t i = 0; i < std::size(kFlagKeys); ++i) {
        auto it = record.find(kFlagKeys[i]);
        if (it == record.end()) return std::string(kFlagKeys[i]) + " is missing";
        if (!it->is_boolean()) return std::string(kFlagKeys[i]) + " is not true or false";
        flags[i] = it->get<bool>();
    }
    // fbuid, the names and nextPesterID may be left out, but not hold the wrong kind of value.
    engine::Json storedFbuid = recordValue(record, "fbuid");
    if (!storedFbuid.is_null() && !storedFbuid.is_number() && !storedFbuid.is_string()) {
        return "fbuid is neither a number nor a text";
    }
    engine::Json storedForename = recordValue(record, "forename");
    engine::Json storedSurname = recordValue(record, "surname");
    if (!storedForename.is_null() && !storedForename.is_string()) return "forename is not a text";
    if (!storedSurname.is_null() && !storedSurname.is_string()) return "surname is not a text";
    std::optional<int64_t> storedPester = 0;
    if (auto it = record.find("nextPesterID"); it != record.end()) {
        storedPester = wholeNumber(*it);
        if (!storedPester) return "nextPesterID is not a number";
    }

    fbuid = std::move(storedFbuid);
    if (storedForename.is_string()) forename = storedForename.get<std::string>();
    if (storedSurname.is_string()) surname = storedSurname.get<std::string>();
    numCoins = std::max<int64_t>(0, counts[0]);
    numPlays = std::max<int64_t>(0, counts[1]);
    totalPlays = std::max<int64_t>(0, counts[2]);
    playTimestamp = counts[3];
    highScore = counts[4];
    highScoreTime = counts[5];
    // A stored false never takes away what the edition gives.
    infinitePlays = infinitePlays || flags[0];
    adsRemoved = adsRemoved || flags[1];
    hasRated = hasRated || flags[2];
    usingFacebook = flags[3];
    newSave = flags[4];
    nextPesterID = static_cast<int>(((*storedPester % kPesterCount) + kPesterCount) % kPesterCount);

    const int64_t now = services_.utcTime();
    highScoreEndTime = weekEndOf(highScoreTime);
    showScores = now >= highScoreEndTime;
    showScoresWeek = UtcTime::getWeekNumFromUtcTime(highScoreTime);

    if (tunables_.removeFacebook) usingFacebook = false;
    return std::nullopt;
}

int64_t PlayerDetails::weekEndOf(int64_t time) const {
    // As UtcTime::getNextMondayFromUtcTime answers it, but on the profile's own clock.
    return UtcTime::mondayAtOrAfter(time == 0 ? services_.utcTime() : time);
}

bool PlayerDetails::setFromResponse(const engine::Json& answer) {
    if (!answer.is_array() || answer.empty() || !answer.front().is_object()) {
        engine::log("setFromResponse: the backend's answer holds no user record");
        return false;
    }
    const engine::Json& record = answer.front();

    fbuid = recordValue(record, "fbuid");
    userID = recordValue(record, "userID");
    numCoins = std::max<int64_t>(0, recordNumber(record, "numCoins"));
    numPlays = std::max<int64_t>(0, recordNumber(record, "numPlays"));
    totalPlays = std::max<int64_t>(0, recordNumber(record, "totalPlays"));
    playTimestamp = recordNumber(record, "playTimestamp");
    highScore = recordNumber(record, "highScore");
    highScoreTime = recordNumber(record, "highScoreTime");
    // Regeneration needs a positive period and stock: a record without them keeps ours.
    if (int64_t v = recordNumber(record, "maxPlays"); v > 0) maxPlays = v;
    if (int64_t v = recordNumber(record, "playSpawnTime"); v > 0) playSpawnTime = v;
    if (auto it = record.find("firstname"); it != record.end() && it->is_string()) {
        forename = it->get<std::string>();
    }
    if (auto it = record.find("surname"); it != record.end() && it->is_string()) {
        surname = it->get<std::string>();
    }
    // Entitlements only ever get added here.
    infinitePlays = infinitePlays || recordFlag(record, "hasInfinitePlays");
    adsRemoved = adsRemoved || recordFlag(record, "adsRemoved");
    hasRated = hasRated || recordFlag(record, "hasRated");

    usingFacebook = true;
    highScoreEndTime = weekEndOf(highScoreTime);
    if (infinitePlays) numPlays = maxPlays;
    if (auto it = record.find("gameSettings"); it != record.end()) {
        services_.gameDetails.setFromResponse(*it);
    }
    saveLocally();
    return true;
}

void PlayerDetails::playedGameWithCoins(bool freePlay, int64_t coinsSpent) {
    const bool free = freePlay || infinitePlays;
    if (!free && numPlays == maxPlays) playTimestamp = services_.utcTime();
    if (!free) numPlays = std::max<int64_t>(0, numPlays - 1);
    ++totalPlays;
    // The bonus screen only offers what the player can pay; never go below zero regardless.
    const int64_t taken = std::clamp<int64_t>(coinsSpent, 0, numCoins);
    numCoins -= taken;
    if (usingFacebook) services_.reports.playedGameWithCoins(free ? 1 : 0, taken);
    saveLocally();
}

int64_t PlayerDetails::updatePlays() {
    const int64_t now = services_.utcTime();
    if (infinitePlays) {
        numPlays = maxPlays;
        playTimestamp = 0;
    }
    if (numPlays < maxPlays) {
        // Plays below the stock with no period running would never come back; a period that
        // starts in the future (the clock was set back) would make the wait longer than one
        // period. Both restart the period now.
        if (playTimestamp == 0 || playTimestamp > now) playTimestamp = now;
    }
    if (playTimestamp != 0) {
        const int64_t periods = floorDiv(now - playTimestamp, playSpawnTime);
        if (periods > 0) {
            numPlays = std::min(numPlays + periods, maxPlays);
            playTimestamp += periods * playSpawnTime;
        }
    }
    if (numPlays >= maxPlays) {
        numPlays = maxPlays;
        playTimestamp = 0;
        remaining_ = 0;
    } else {
        remaining_ = playSpawnTime + playTimestamp - now;
    }
    return remaining_;
}

bool PlayerDetails::gameFinished(int64_t coinsWon, int64_t score) {
    const int64_t reward = std::max<int64_t>(0, coinsWon);
    numCoins += reward;
    if (usingFacebook) services_.reports.gameFinished(reward);

    const bool isNewHighScore = score > highScore;
    if (isNewHighScore) {
        highScore = score;
        highScoreTime = services_.utcTime();
        if (usingFacebook) {
            services_.reports.saveScoreWithTime(highScore, highScoreTime);
            postScoreToFacebook(highScore);
        }
    }
    saveLocally();
    return isNewHighScore;
}

void PlayerDetails::postScoreToFacebook(int64_t score) {
    if (services_.postScoreToFacebook) services_.postScoreToFacebook(score);
}

void PlayerDetails::justRated() {
    hasRated = true;
    numPlays = maxPlays;
    services_.reports.ratedApp();
    saveLocally();
}

void PlayerDetails::justRatedForCoins() {
    hasRated = true;
    numCoins += kRateCoins;
    services_.reports.ratedAppForCoins();
    saveLocally();
}

void PlayerDetails::installApp() {
    numPlays = maxPlays;
    services_.reports.installApp();
    saveLocally();
}

void PlayerDetails::installAppForCoins() {
    numCoins += kInstallCoins;
    services_.reports.installAppForCoins();
    saveLocally();
}

void PlayerDetails::justLikedUsForCoins() {
    likesUs = true;
    numCoins += kLikeCoins;
    services_.reports.likedUsForCoins();
    saveLocally();
}

void PlayerDetails::justLikedGameForCoins() {
    likesGame = true;
    numCoins += kLikeCoins;
    services_.reports.likedGameForCoins();
    saveLocally();
}

std::optional<PlayerDetails::Pester> PlayerDetails::getPester() {
    if (adsRemoved && hasRated && likesGame && likesUs) return std::nullopt;

    pesterCountdown_ = std::max(0, pesterCountdown_ - 1);
    if (pesterCountdown_ != 0) return std::nullopt;
    pesterCountdown_ = kPesterInterval;

    for (int examined = 0; examined < kPesterCount; ++examined) {
        const int id = nextPesterID;
        nextPesterID = (nextPesterID + 1) % kPesterCount;
        switch (id) {
            case 0:
                if (!adsRemoved) return Pester::showAd;
                break;
            case 1:
                if (!hasRated) return Pester::rateGame;
                break;
            case 2:
                if (!likesUs && usingFacebook) return Pester::likeUs;
                break;
            case 3:
                if (!likesGame && usingFacebook) return Pester::likeGame;
                break;
            default: break;
        }
    }
    return std::nullopt;
}

}  // namespace game
