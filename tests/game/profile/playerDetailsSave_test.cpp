// The profile's save file "1.bin": first launch, the round trip of every saved key, what a
// bad file leads to, and a save cut short before its rename.

#include "game/gameScripts/playerDetails.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <functional>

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
                                  "newSave",      "nextPesterID"};

// A complete save record as a previous run would have written it.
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
        ASSERT_TRUE(first.encrypter.encodeAndSave(record, "1.bin"));
        first.profile.loadLocally();
        // Loading does not write back.
        EXPECT_EQ(first.saved(), record);
        EXPECT_EQ(first.profile.saveRecord(), record);

        // Fields that are not saved stay out of the file and start over on the next launch.
        first.profile.maxPlays = 8;
        first.profile.playSpawnTime = 300;
        first.profile.userID = 77;
        first.profile.likesUs = true;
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
        EXPECT_FALSE(p.likesUs);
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
        {"on this week's boundary", kNextMonday - 604800, kNextMonday - 604800, true, 683},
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

TEST(PlayerDetailsSave, KeysThatMayBeLeftOut) {
    ProfileRig rig({}, {.forename = "Your", .surname = "Score"});
    Json record = storedRecord();
    record.erase("nextPesterID");
    record.erase("fbuid");
    record.erase("forename");
    record["nextPesterID_old"] = 3;  // unknown keys are ignored
    rig.encrypter.encodeAndSave(record, "1.bin");
    rig.profile.loadLocally();
    EXPECT_EQ(rig.profile.nextPesterID, 0);
    EXPECT_TRUE(rig.profile.fbuid.is_null());
    EXPECT_EQ(rig.profile.forename, "Your");
    EXPECT_EQ(rig.profile.numCoins, 37);
    // An absent fbuid stays out of the next save.
    rig.profile.saveLocally();
    EXPECT_FALSE(rig.saved()->contains("fbuid"));
    EXPECT_FALSE(rig.docs.has("1.bin.unreadable"));
}

TEST(PlayerDetailsSave, AnUnreadableFileIsSetAsideAndTheDefaultsStand) {
    const std::string goodBytes = FileEncrypter::scramble(engine::toJson(storedRecord()), FileEncrypter::kDefaultBase);
    auto scrambled = [](const Json& record) {
        return FileEncrypter::scramble(engine::toJson(record), FileEncrypter::kDefaultBase);
    };
    auto without = [](const char* key) {
        Json record = storedRecord();
        record.erase(key);
        return record;
    };
    auto with = [](const char* key, Json value) {
        Json record = storedRecord();
        record[key] = std::move(value);
        return record;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"truncated", goodBytes.substr(0, goodBytes.size() / 3)},
        {"not JSON", "PK\x03\x04 this is no save file"},
        {"not an array", R"({"numCoins":37,"numPlays":2})"},
        {"an array of texts", R"(["a","b"])"},
        {"a list, not a profile", scrambled(Json::array({1, 2, 3}))},
        {"wrongly keyed", scrambled(Json{{"coins", 37}, {"plays", 2}, {"name", "Ada"}})},
        {"a count missing", scrambled(without("numPlays"))},
        {"a flag missing", scrambled(without("newSave"))},
        {"a count of the wrong type", scrambled(with("numCoins", Json::array({37})))},
        {"a count in words", scrambled(with("numCoins", "lots"))},
        {"a flag as a number", scrambled(with("hasRated", 1))},
        {"a name as a number", scrambled(with("forename", 5))},
        {"fbuid as a list", scrambled(with("fbuid", Json::array()))},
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
