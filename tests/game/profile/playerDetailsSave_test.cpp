// The profile's save file "1.bin": first launch, the round trip of every saved key, records
// written by hand or by other writers, what a bad file leads to, and a save cut short before
// its rename.

#include "game/gameScripts/playerDetails.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/log.hpp"
#include "game/config/edition.hpp"
#include "profileSupport.hpp"

using engine::Json;
using game::FileEncrypter;
using game::PlayerDetails;
using profile_test::kNextMonday;
using profile_test::kWednesday;
using profile_test::ProfileRig;

// Every rename in this test program passes through here, so that a test can stop a save at
// the moment it would rename its finished temporary file over the old one.
namespace {
std::function<int(const char*, const char*)> renameHook;
}

extern "C" int rename(const char* from, const char* to) noexcept {
    if (renameHook) return renameHook(from, to);
    using RenameFn = int (*)(const char*, const char*);
    static RenameFn real = reinterpret_cast<RenameFn>(::dlsym(RTLD_NEXT, "rename"));
    return real(from, to);
}

namespace {

const char* const kSavedKeys[] = {"fbuid",        "forename",      "surname",   "numCoins",
                                  "numPlays",     "totalPlays",    "playTimestamp",
                                  "highScore",    "highScoreTime", "infinitePlays",
                                  "adsRemoved",   "hasRated",      "usingFacebook",
                                  "newSave",      "nextPesterID",  "likesUs",   "likesGame",
                                  "installedTime"};

// A save record as the versions before the offers' keys wrote it.
Json storedRecord() {
    return Json{{"fbuid", "100004567890123"}, {"forename", "Ada"},        {"surname", "Byron"},
                {"numCoins", 37},             {"numPlays", 2},            {"totalPlays", 41},
                {"playTimestamp", kWednesday - 100}, {"highScore", 1234500},
                {"highScoreTime", kWednesday - 3600}, {"infinitePlays", false},
                {"adsRemoved", false},        {"hasRated", true},         {"usingFacebook", true},
                {"newSave", false},           {"nextPesterID", 2}};
}

}  // namespace

TEST(PlayerDetailsSave, FirstLaunchWritesTheDefaultsAtOnce) {
    struct Case {
        const char* edition;
        PlayerDetails::Tunables flags;
        int64_t coins;
    };
    const Case cases[] = {
        {"google", PlayerDetails::Tunables::of(game::editionFor("device", "Android", "google", "1.0")), 0},
        {"amazon", PlayerDetails::Tunables::of(game::editionFor("device", "Android", "amazon", "1.0")), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edition);
        ProfileRig rig(c.flags, {.forename = "Dein", .surname = "Punktestand"});
        rig.profile.loadLocally();
        std::optional<Json> saved = rig.saved();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->size(), std::size(kSavedKeys));
        EXPECT_EQ((*saved)["numCoins"], c.coins);
        EXPECT_EQ((*saved)["numPlays"], 5);
        EXPECT_EQ((*saved)["newSave"], true);
        EXPECT_EQ((*saved)["nextPesterID"], 0);
        EXPECT_EQ((*saved)["fbuid"], 0);
        EXPECT_EQ((*saved)["likesUs"], false);
        EXPECT_EQ((*saved)["likesGame"], false);
        EXPECT_EQ((*saved)["installedTime"], 0);
        EXPECT_EQ((*saved)["forename"], "Dein");
        EXPECT_EQ((*saved)["surname"], "Punktestand");
        EXPECT_EQ((*saved)["infinitePlays"], c.coins == 100);
        EXPECT_EQ((*saved)["adsRemoved"], c.coins == 100);
        // A fresh profile has no week yet: no final results are due.
        EXPECT_EQ(rig.profile.highScoreEndTime, 0);
        EXPECT_FALSE(rig.profile.showScores);
    }
}

TEST(PlayerDetailsSave, EverySavedKeyRoundTrips) {
    for (const Json& fbuid : {Json("100004567890123"), Json(100004567890123LL), Json(0)}) {
        SCOPED_TRACE(fbuid.dump());
        ProfileRig first;
        Json record = storedRecord();
        record["fbuid"] = fbuid;
        record.update(Json{{"likesUs", true}, {"likesGame", false}, {"installedTime", kWednesday - 500}});
        ASSERT_TRUE(first.encrypter.encodeAndSave(record, "1.bin"));
        first.profile.loadLocally();
        // Loading does not write back.
        EXPECT_EQ(first.saved(), record);
        EXPECT_EQ(first.profile.saveRecord(), record);

        // Fields that are not saved stay out of the file and start over on the next launch.
        first.profile.maxPlays = 8;
        first.profile.playSpawnTime = 300;
        first.profile.userID = 77;
        first.profile.facebookToken = "EAAB-secret-token";
        first.profile.facebookTokenExpiry = kWednesday + 5000;
        ASSERT_TRUE(first.profile.saveLocally());
        EXPECT_EQ(first.saved(), record);
        EXPECT_EQ(first.docs.bytes("1.bin")->find("secret"), std::string::npos);

        ProfileRig second;
        second.docs.put("1.bin", *first.docs.bytes("1.bin"));
        second.profile.loadLocally();
        const PlayerDetails& p = second.profile;
        EXPECT_EQ(p.fbuid, fbuid);
        EXPECT_EQ(p.forename, "Ada");
        EXPECT_EQ(p.surname, "Byron");
        EXPECT_EQ(p.numCoins, 37);
        EXPECT_EQ(p.numPlays, 2);
        EXPECT_EQ(p.totalPlays, 41);
        EXPECT_EQ(p.playTimestamp, kWednesday - 100);
        EXPECT_EQ(p.highScore, 1234500);
        EXPECT_EQ(p.highScoreTime, kWednesday - 3600);
        EXPECT_FALSE(p.infinitePlays);
        EXPECT_FALSE(p.adsRemoved);
        EXPECT_TRUE(p.hasRated);
        EXPECT_TRUE(p.usingFacebook);
        EXPECT_FALSE(p.newSave);
        EXPECT_EQ(p.nextPesterID, 2);
        EXPECT_EQ(p.maxPlays, 5);
        EXPECT_EQ(p.playSpawnTime, 600);
        EXPECT_EQ(p.userID, 0);
        EXPECT_TRUE(p.likesUs);
        EXPECT_FALSE(p.likesGame);
        EXPECT_EQ(p.installedTime, kWednesday - 500);
        EXPECT_FALSE(p.facebookToken);
    }
}

TEST(PlayerDetailsSave, LoadWorksOutTheWeekOfTheBest) {
    struct Case {
        const char* what;
        int64_t highScoreTime;
        int64_t endTime;
        bool showScores;
        int64_t week;
    };
    const Case cases[] = {
        {"set this week", kWednesday - 3600, kNextMonday, false, 683},
        {"set last week", kWednesday - 7 * 86400, kNextMonday - 604800, true, 682},
        // A best set on a boundary is the first second of its week, which ends a week later.
        {"on this week's boundary", kNextMonday - 604800, kNextMonday, false, 683},
        {"a second before this week's boundary", kNextMonday - 604801, kNextMonday - 604800, true, 682},
        {"never set counts from now", 0, kNextMonday, false, -2240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileRig rig;
        Json record = storedRecord();
        record["highScoreTime"] = c.highScoreTime;
        rig.encrypter.encodeAndSave(record, "1.bin");
        rig.profile.loadLocally();
        EXPECT_EQ(rig.profile.highScoreEndTime, c.endTime);
        EXPECT_EQ(rig.profile.showScores, c.showScores);
        EXPECT_EQ(rig.profile.showScoresWeek, c.week);
    }
}

TEST(PlayerDetailsSave, EditionDecidesWhatAStoredFlagCanChange) {
    struct Case {
        const char* what;
        PlayerDetails::Tunables edition;
        Json stored;  // overrides of the stored record
        bool infinitePlays, adsRemoved, hasRated, usingFacebook;
    };
    const PlayerDetails::Tunables premium{.initialCoins = 100, .infinitePlays = true, .removeAds = true};
    const PlayerDetails::Tunables noFacebook =
        PlayerDetails::Tunables::of(game::editionFor("device", "Android", "none", "1.0"));
    const Case cases[] = {
        {"stored false never clears the edition's true", premium,
         {{"infinitePlays", false}, {"adsRemoved", false}, {"hasRated", false}},
         true, true, false, true},
        {"stored true sets flags the edition leaves off", {},
         {{"infinitePlays", true}, {"adsRemoved", true}, {"hasRated", true}},
         true, true, true, true},
        {"removeFacebook forces Facebook off", noFacebook,
         {{"usingFacebook", true}}, true, true, true, false},
        {"stored usingFacebook false is taken", {}, {{"usingFacebook", false}},
         false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileRig rig(c.edition);
        Json record = storedRecord();
        record.update(c.stored);
        rig.encrypter.encodeAndSave(record, "1.bin");
        rig.profile.loadLocally();
        EXPECT_EQ(rig.profile.infinitePlays, c.infinitePlays);
        EXPECT_EQ(rig.profile.adsRemoved, c.adsRemoved);
        EXPECT_EQ(rig.profile.hasRated, c.hasRated);
        EXPECT_EQ(rig.profile.usingFacebook, c.usingFacebook);
    }
}

namespace {

// The stored record of storedRecord() as JSON text, key by key, for records written by hand:
// `changes` replaces a key's text, adds one, or (with nullptr) leaves the key out.
std::string handWritten(const std::vector<std::pair<const char*, const char*>>& changes) {
    std::vector<std::pair<std::string, std::optional<std::string>>> keys;
    const Json record = storedRecord();
    for (const auto& [key, value] : record.items()) keys.emplace_back(key, value.dump());
    for (const auto& [key, text] : changes) {
        auto it = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first == key; });
        if (it == keys.end()) it = keys.insert(keys.end(), {key, std::nullopt});
        it->second = text ? std::optional<std::string>(text) : std::nullopt;
    }
    std::string out = "{";
    for (const auto& [key, text] : keys) {
        if (!text) continue;
        out += (out.size() > 1 ? ", \"" : "\"") + key + "\": " + *text;
    }
    return out + "}";
}

}  // namespace

TEST(PlayerDetailsSave, AReadableRecordKeepsEveryUsableValue) {
    // Each record is storedRecord() with a few keys written otherwise, in the stored form; it
    // must load as storedRecord() with `differs` changed and the three offers' keys at their
    // defaults unless given, and log one line naming exactly `logged` (none when empty).
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> changes;
        Json differs;
        const char* logged;
    };
    const Case cases[] = {
        {"as the game writes it", {}, Json::object(), ""},
        {"fractions round down", {{"numCoins", "37.9"}, {"totalPlays", "41.0"}, {"highScore", "1234500.5"}},
         Json::object(), ""},
        {"exponents", {{"numCoins", "3.7e1"}, {"highScoreTime", "1.7677836E9"}, {"playTimestamp", "17677871e2"}},
         {{"playTimestamp", 1767787100}}, ""},
        {"numeric texts", {{"numPlays", R"("2")"}, {"totalPlays", R"(" 41 ")"}, {"highScore", R"("+1234500")"},
                           {"nextPesterID", R"("3")"}},
         {{"nextPesterID", 3}}, ""},
        {"escapes in the names", {{"forename", R"("Zo\u00eb")"}, {"surname", R"("O'Brien \"Bee\" \ud83d\ude00\/")"}},
         {{"forename", "Zo\xC3\xAB"}, {"surname", "O'Brien \"Bee\" \xF0\x9F\x98\x80/"}}, ""},
        {"flags as 0 and 1", {{"infinitePlays", "1"}, {"adsRemoved", R"("1")"}, {"hasRated", "0"},
                              {"usingFacebook", "0.0"}, {"newSave", "1"}},
         {{"infinitePlays", true}, {"adsRemoved", true}, {"hasRated", false}, {"usingFacebook", false},
          {"newSave", true}}, ""},
        {"a count missing keeps its default alone", {{"numPlays", nullptr}}, {{"numPlays", 5}}, "numPlays"},
        {"coins missing", {{"numCoins", nullptr}}, {{"numCoins", 100}}, "numCoins"},
        {"a flag missing", {{"newSave", nullptr}}, {{"newSave", true}}, "newSave"},
        {"a name missing", {{"forename", nullptr}}, {{"forename", "Your"}}, "forename"},
        {"unusable values keep their defaults",
         {{"fbuid", "[]"}, {"surname", "5"}, {"numCoins", R"("lots")"}, {"highScore", "null"},
          {"hasRated", "2"}, {"usingFacebook", R"("yes")"}, {"newSave", "0.5"}},
         {{"fbuid", 0}, {"surname", "Score"}, {"numCoins", 100}, {"highScore", 0}, {"hasRated", false},
          {"usingFacebook", false}, {"newSave", true}},
         "fbuid, surname, numCoins, highScore, hasRated, usingFacebook, newSave"},
        // Keys that earlier versions did not always write are no damage when absent.
        {"no fbuid and no pester position", {{"fbuid", nullptr}, {"nextPesterID", nullptr}},
         {{"nextPesterID", 0}}, ""},
        {"the offers' keys", {{"likesUs", "true"}, {"likesGame", "1"}, {"installedTime", "1767786700"}},
         {{"likesUs", true}, {"likesGame", true}, {"installedTime", 1767786700}}, ""},
        {"unusable offers' keys", {{"likesUs", R"("often")"}, {"installedTime", R"("soon")"}}, Json::object(),
         "likesUs, installedTime"},
        {"a time of the install offer ahead of the clock waits from now", {{"installedTime", "1767887200"}},
         {{"installedTime", kWednesday + 3600}}, ""},  // the rig's device clock
        {"unknown keys are ignored", {{"coins", "5"}, {"nextPesterID_old", "3"}}, Json::object(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = handWritten(c.changes);
        ProfileRig rig({.initialCoins = 100}, {.forename = "Your", .surname = "Score"});
        rig.docs.put("1.bin", FileEncrypter::scramble(text, FileEncrypter::kDefaultBase));
        engine::LogCapture log;
        rig.profile.loadLocally();

        Json expected = storedRecord();
        expected.update(Json{{"likesUs", false}, {"likesGame", false}, {"installedTime", 0}});
        expected.update(c.differs);
        // An absent fbuid stays out of the next save.
        for (const auto& [key, value] : c.changes) {
            if (!value && key == std::string("fbuid")) expected.erase(key);
        }
        EXPECT_EQ(rig.profile.saveRecord(), expected) << text;
        EXPECT_FALSE(rig.docs.has("1.bin.unreadable"));
        // Nothing is written back until the next change.
        EXPECT_EQ(rig.docs.bytes("1.bin"), FileEncrypter::scramble(text, FileEncrypter::kDefaultBase));
        if (*c.logged) {
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_NE(log.lines()[0].find(std::string(": ") + c.logged + " missing or unusable"), std::string::npos)
                << log.lines()[0];
        } else {
            EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
        }
    }
}

TEST(PlayerDetailsSave, AnUnreadableFileIsSetAsideAndTheDefaultsStand) {
    const std::string goodBytes = FileEncrypter::scramble(engine::toJson(storedRecord()), FileEncrypter::kDefaultBase);
    auto scrambled = [](const std::string& text) { return FileEncrypter::scramble(text, FileEncrypter::kDefaultBase); };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Only what cannot be descrambled, parsed, or taken as a record at all.
    const Case cases[] = {
        {"truncated", goodBytes.substr(0, goodBytes.size() / 3)},
        {"not JSON", "PK\x03\x04 this is no save file"},
        {"not an array", R"({"numCoins":37,"numPlays":2})"},
        {"an array of texts", R"(["a","b"])"},
        {"hides text that is not JSON", scrambled(R"({"numCoins": 37, "numPlays": )")},
        {"a list, not a record", scrambled("[1, 2, 3]")},
        {"a number, not a record", scrambled("37")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileRig rig({.initialCoins = 100}, {.forename = "Your", .surname = "Score"});
        rig.docs.put("1.bin.unreadable", "an older bad file");
        rig.docs.put("1.bin", c.bytes);
        engine::LogCapture log;
        rig.profile.loadLocally();

        EXPECT_EQ(rig.profile.numCoins, 100);
        EXPECT_EQ(rig.profile.numPlays, 5);
        EXPECT_EQ(rig.profile.forename, "Your");
        EXPECT_FALSE(rig.profile.hasRated);
        EXPECT_FALSE(rig.profile.usingFacebook);
        EXPECT_TRUE(rig.profile.newSave);
        // The bad file is kept for a look, in place of the older one, and named in one line.
        EXPECT_EQ(rig.docs.bytes("1.bin.unreadable"), c.bytes);
        EXPECT_EQ(log.count("1.bin.unreadable"), 1);
        EXPECT_EQ(log.lines().size(), 1u);
        // With the bad file gone this is a first launch: the defaults are written.
        ASSERT_TRUE(rig.saved());
        EXPECT_EQ((*rig.saved())["numCoins"], 100);
    }
}

TEST(PlayerDetailsSave, NumbersPastWhatTheGameCountsAreHeldAt2To53) {
    // No save holds them, but a file edited by hand may: the profile loads, and regeneration,
    // weeks and rounds go on without overflowing.
    constexpr int64_t kLargest = int64_t{1} << 53;
    Json record = storedRecord();
    record["highScoreTime"] = INT64_MIN;
    record["playTimestamp"] = "-9223372036854775808";
    record["totalPlays"] = INT64_MAX;
    record["numCoins"] = 9.1e18;
    ProfileRig rig;
    rig.docs.put("1.bin", FileEncrypter::scramble(engine::toJson(record), FileEncrypter::kDefaultBase));
    rig.profile.loadLocally();

    EXPECT_FALSE(rig.docs.has("1.bin.unreadable"));
    EXPECT_EQ(rig.profile.highScoreTime, -kLargest);
    EXPECT_EQ(rig.profile.playTimestamp, -kLargest);
    EXPECT_EQ(rig.profile.totalPlays, kLargest);
    EXPECT_EQ(rig.profile.numCoins, kLargest);
    EXPECT_TRUE(rig.profile.showScores);  // that week is long over
    rig.profile.updatePlays();
    EXPECT_EQ(rig.profile.numPlays, rig.profile.maxPlays);
    rig.profile.playedGameWithCoins(false, 0);
    EXPECT_EQ(rig.profile.totalPlays, kLargest + 1);
}

TEST(PlayerDetailsSave, FinalResultsOpenedAsTheWeekBeginsAreNotDueAgainAfterARelaunch) {
    ProfileRig first;
    first.now = kNextMonday;  // Monday 00:00:00
    first.profile.highScore = 4500;
    first.profile.highScoreTime = kWednesday;
    first.profile.startNewWeek();
    EXPECT_EQ(first.profile.highScore, 0);
    EXPECT_EQ(first.profile.highScoreTime, kNextMonday);
    EXPECT_EQ(first.profile.highScoreEndTime, kNextMonday + 604800);
    ASSERT_TRUE(first.saved());
    EXPECT_EQ((*first.saved())["highScore"], 0);
    EXPECT_EQ((*first.saved())["highScoreTime"], kNextMonday);

    struct Case {
        int64_t relaunchedAt;
        bool due;
    };
    // The loader works the week out by the same rule: due only once the new week is over.
    for (const Case& c : {Case{kNextMonday, false}, Case{kNextMonday + 1, false},
                          Case{kNextMonday + 604799, false}, Case{kNextMonday + 604800, true}}) {
        SCOPED_TRACE(c.relaunchedAt - kNextMonday);
        ProfileRig relaunch;
        relaunch.now = c.relaunchedAt;
        relaunch.docs.put("1.bin", *first.docs.bytes("1.bin"));
        relaunch.profile.loadLocally();
        EXPECT_EQ(relaunch.profile.highScoreEndTime, kNextMonday + 604800);
        EXPECT_EQ(relaunch.profile.showScores, c.due);
    }

    // And so does the backend's user record.
    ProfileRig synced;
    synced.now = kNextMonday;
    synced.profile.setFromResponse(Json::array({{{"highScoreTime", kNextMonday}}}));
    EXPECT_EQ(synced.profile.highScoreEndTime, kNextMonday + 604800);
}

TEST(PlayerDetailsSave, OffersPaidOnceStayPaidAcrossLaunches) {
    ProfileRig first;
    first.profile.loadLocally();
    first.profile.installAppForCoins();
    EXPECT_EQ(first.profile.installedTime, first.localNow);  // the device clock, not the game's
    first.profile.justLikedUsForCoins();
    first.profile.justLikedGameForCoins();
    ASSERT_EQ(first.profile.numCoins, 200);

    ProfileRig second;
    second.localNow = first.localNow + 3600;
    second.docs.put("1.bin", *first.docs.bytes("1.bin"));
    second.profile.loadLocally();
    EXPECT_EQ(second.profile.numCoins, 200);
    EXPECT_EQ(second.profile.installedTime, first.localNow);
    EXPECT_TRUE(second.profile.likesUs);
    EXPECT_TRUE(second.profile.likesGame);
    // The like requests are not put again to a connected player who was paid for them.
    second.profile.usingFacebook = true;
    second.profile.adsRemoved = true;
    second.profile.hasRated = true;
    for (int i = 0; i < 12; ++i) EXPECT_FALSE(second.profile.getPester()) << i;

    // installApp records the time as installAppForCoins does.
    second.localNow += 40000;
    second.profile.installApp();
    EXPECT_EQ(second.profile.installedTime, second.localNow);
    EXPECT_EQ((*second.saved())["installedTime"], second.localNow);
}

TEST(PlayerDetailsSave, ASaveStoppedBeforeItsRenameLeavesTheOldFileWhole) {
    ProfileRig rig;
    rig.encrypter.encodeAndSave(storedRecord(), "1.bin");
    rig.profile.loadLocally();
    const std::string before = *rig.docs.bytes("1.bin");

    // Stop at the rename, as a crash would: by then the new profile is complete in a
    // temporary file beside "1.bin", and "1.bin" must still hold the previous save.
    int renames = 0;
    std::optional<std::string> oldFileAtRename;
    std::optional<Json> tempFileAtRename;
    renameHook = [&](const char* from, const char* to) {
        ++renames;
        EXPECT_EQ(std::filesystem::path(from).parent_path(), std::filesystem::path(to).parent_path());
        EXPECT_EQ(std::filesystem::path(to), rig.docs.path("1.bin"));
        oldFileAtRename = rig.docs.files().read(to);
        if (auto bytes = rig.docs.files().read(from)) {
            if (auto text = FileEncrypter::unscramble(*bytes, FileEncrypter::kDefaultBase)) {
                tempFileAtRename = engine::parseJson(*text);
            }
        }
        errno = EIO;
        return -1;
    };
    rig.profile.numCoins = 999;
    bool saved;
    {
        engine::LogCapture quiet;
        saved = rig.profile.saveLocally();
    }
    renameHook = nullptr;

    EXPECT_FALSE(saved);
    EXPECT_EQ(renames, 1);
    EXPECT_EQ(oldFileAtRename, before);
    ASSERT_TRUE(tempFileAtRename);
    EXPECT_EQ((*tempFileAtRename)["numCoins"], 999);
    EXPECT_EQ(rig.docs.bytes("1.bin"), before);

    // The next launch finds the previous profile intact.
    ProfileRig relaunch;
    relaunch.docs.put("1.bin", *rig.docs.bytes("1.bin"));
    relaunch.profile.loadLocally();
    EXPECT_EQ(relaunch.profile.numCoins, 37);
    EXPECT_FALSE(relaunch.docs.has("1.bin.unreadable"));
}
