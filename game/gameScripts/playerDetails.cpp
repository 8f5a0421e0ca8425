#include "game/gameScripts/playerDetails.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "engine/core/log.hpp"
#include "game/config/edition.hpp"
#include "game/gameScripts/gameDetails.hpp"
#include "game/scripts/fileEncrypter.hpp"
#include "game/scripts/utcTime.hpp"
#include "game/scripts/wholeNumber.hpp"

namespace game {

namespace {

constexpr int kPesterCount = 4;


int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Counts and times are held within +-2^53, the whole numbers a double (and so any JSON peer)
// keeps exactly. No count or time of the game comes near, and below it the arithmetic on
// plays, periods and weeks cannot overflow whatever a file or the backend said.
constexpr int64_t kLargestWholeNumber = int64_t{1} << 53;

std::optional<int64_t> wholeNumber(const engine::Json& value) {
    std::optional<int64_t> n = wholeNumberOf(value);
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

// A stored flag: true or false, or 0 or 1 as a number or a text (as some writers store
// flags); nothing for anything else, 0.5 and "yes" included.
std::optional<bool> storedFlag(const engine::Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    double number = -1;
    if (value.is_number()) {
        number = value.get<double>();
    } else if (value.is_string()) {
        std::string_view text = value.get_ref<const std::string&>();
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
        if (text == "0" || text == "1") number = text == "1" ? 1 : 0;
    }
    if (number == 0) return false;
    if (number == 1) return true;
    return std::nullopt;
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
    record["likesUs"] = likesUs;
    record["likesGame"] = likesGame;
    record["installedTime"] = installedTime;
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
    if (file.status == FileEncrypter::ReadStatus::unopened) {
        // It may hold the player's whole progress: it stays where it is, and this run plays
        // on the defaults without saving them over it (the encrypter refuses to).
        engine::log(std::string("Save file ") + kSaveFile + " is there but " + file.problem +
                    "; left it where it is and play on defaults that are not saved");
        return;
    }
    std::optional<std::string> problem;
    if (file.status == FileEncrypter::ReadStatus::unreadable) {
        problem = file.problem;
    } else if (!file.record->is_object()) {
        problem = "not a record";
    }
    if (problem) {
        // The defaults stand. Once the bad file is out of the way this is a first launch, so
        // they are written at once; a file that could not be moved is left for the next save.
        if (services_.encrypter.setAside(kSaveFile, *problem)) saveLocally();
        return;
    }
    const std::vector<std::string> kept = applySaveRecord(*file.record);
    if (!kept.empty()) {
        std::string keys;
        for (const std::string& key : kept) keys += (keys.empty() ? "" : ", ") + key;
        engine::log(std::string("Save file ") + kSaveFile + ": " + keys +
                    " missing or unusable; kept the default for each and took the rest");
    }
}

std::vector<std::string> PlayerDetails::applySaveRecord(const engine::Json& record) {
    std::vector<std::string> kept;
    // Each value that is there and usable is taken; any other keeps the field's default.
    auto take = [&](const char* key, auto&& convert, bool required = true) {
        auto it = record.find(key);
        if (it == record.end()) {
            if (required) kept.emplace_back(key);
            return decltype(convert(std::declval<const engine::Json&>()))();
        }
        auto value = convert(*it);
        if (!value) kept.emplace_back(key);
        return value;
    };
    auto count = [&](const char* key, int64_t& field) {
        if (auto n = take(key, wholeNumber)) field = *n;
    };
    auto flag = [&](const char* key, bool required = true) {
        return take(key, storedFlag, required);
    };
    auto text = [](const engine::Json& v) {
        return v.is_string() ? std::optional(v.get<std::string>()) : std::nullopt;
    };

    // fbuid is left out while there is none; a number or a text is an id.
    if (auto it = record.find("fbuid"); it == record.end()) {
        fbuid = nullptr;
    } else if (it->is_number() || it->is_string()) {
        fbuid = *it;
    } else {
        kept.emplace_back("fbuid");
    }
    if (auto name = take("forename", text)) forename = *name;
    if (auto name = take("surname", text)) surname = *name;
    count("numCoins", numCoins);
    count("numPlays", numPlays);
    count("totalPlays", totalPlays);
    count("playTimestamp", playTimestamp);
    count("highScore", highScore);
    count("highScoreTime", highScoreTime);
    numCoins = std::max<int64_t>(0, numCoins);
    numPlays = std::max<int64_t>(0, numPlays);
    totalPlays = std::max<int64_t>(0, totalPlays);
    // A stored false never takes away what the edition gives.
    if (flag("infinitePlays") == true) infinitePlays = true;
    if (flag("adsRemoved") == true) adsRemoved = true;
    if (flag("hasRated") == true) hasRated = true;
    if (auto f = flag("usingFacebook")) usingFacebook = *f;
    if (auto f = flag("newSave")) newSave = *f;
    // Left out by the first versions of the file: a missing one is no damage.
    if (auto n = take("nextPesterID", wholeNumber, false)) {
        nextPesterID = static_cast<int>(((*n % kPesterCount) + kPesterCount) % kPesterCount);
    }
    if (auto f = flag("likesUs", false)) likesUs = *f;
    if (auto f = flag("likesGame", false)) likesGame = *f;
    if (auto n = take("installedTime", wholeNumber, false)) {
        // A time ahead of the device clock (the clock was set back) waits from now instead,
        // never longer than the ten hours.
        installedTime = std::max<int64_t>(0, std::min(*n, localTime()));
    }

    const int64_t now = services_.utcTime();
    highScoreEndTime = weekEndOf(highScoreTime);
    showScores = now >= highScoreEndTime;
    showScoresWeek = UtcTime::getWeekNumFromUtcTime(highScoreTime);

    if (tunables_.removeFacebook) usingFacebook = false;
    return kept;
}

int64_t PlayerDetails::weekEndOf(int64_t time) const {
    return UtcTime::weekEndOf(time == 0 ? services_.utcTime() : time);
}

int64_t PlayerDetails::localTime() const {
    return services_.localTime ? services_.localTime() : services_.utcTime();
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
    const int64_t playsBefore = numPlays;
    const int64_t periodBefore = playTimestamp;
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
    // A period started now, or plays come back: a kill from here on must not lose them. The
    // refresh calls this once a second, but it changes something once a period at most.
    if (numPlays != playsBefore || playTimestamp != periodBefore) saveLocally();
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
    installedTime = localTime();
    services_.reports.installApp();
    saveLocally();
}

void PlayerDetails::installAppForCoins() {
    numCoins += kInstallCoins;
    installedTime = localTime();
    services_.reports.installAppForCoins();
    saveLocally();
}

bool PlayerDetails::invitedFriend() {
    if (!usingFacebook) return false;
    numPlays += kInvitePlays;
    services_.reports.invitedFriend();
    saveLocally();
    return true;
}

bool PlayerDetails::invitedFriendForCoins() {
    if (!usingFacebook) return false;
    numCoins += kInviteCoins;
    services_.reports.invitedFriendForCoins();
    saveLocally();
    return true;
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

void PlayerDetails::startNewWeek() {
    const int64_t now = services_.utcTime();
    highScore = 0;
    highScoreTime = now;
    highScoreEndTime = weekEndOf(now);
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
