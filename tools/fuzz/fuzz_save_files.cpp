// Fuzz target of the save files: "1.bin" (the profile) and "2.bin" (the local score table),
// each holding the input as it stands and then holding the scrambled form of the input (so
// that the fuzzer reaches the records behind the scrambler). Loading either file never fails
// loudly: a readable profile record is taken value by value (what is missing or unusable keeps
// its default, named in at most one log line) and a usable score table whole; either is left
// on disk as it was, and survives a save and a reload unchanged. Anything else is moved aside
// untouched with one log line, and the defaults stand. What the game does next with a loaded
// profile holds as well.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/gameScripts/localScoreDetails.hpp"
#include "tools/fuzz/fuzz_profile.hpp"

namespace {

using game::FileEncrypter;
using game::LocalScoreDetails;
using game::PlayerDetails;

using fuzz::Documents;

Documents& documents() {
    static Documents docs;
    return docs;
}

// The fields that survive a save, and those a load works out from them.
bool sameProfile(const PlayerDetails& a, const PlayerDetails& b) {
    return a.saveRecord() == b.saveRecord() && a.highScoreEndTime == b.highScoreEndTime &&
           a.showScores == b.showScores && a.showScoresWeek == b.showScoresWeek;
}

void loadProfile(fuzz::Run& run, Documents& docs, std::string_view fileBytes) {
    docs.clear();
    docs.files.write(docs.path(PlayerDetails::kSaveFile), fileBytes);
    game::GameDetails gameDetails;
    const PlayerDetails defaults(docs.services(gameDetails), {}, {});
    PlayerDetails profile(docs.services(gameDetails), {}, {});
    constexpr std::string_view kKeptDefaults = "missing or unusable; kept the default";
    const int keptBefore = run.log().count(kKeptDefaults);
    profile.loadLocally();

    const std::string aside = std::string(PlayerDetails::kSaveFile) + std::string(FileEncrypter::kUnreadableSuffix);
    if (docs.has(aside)) {
        run.check(docs.files.read(docs.path(aside)) == std::string(fileBytes),
                  "an unreadable profile is kept aside as it was");
        run.check(run.log().contains("Save file 1.bin cannot be read back"),
                  "an unreadable profile is reported");
        run.check(profile.saveRecord() == defaults.saveRecord(), "the defaults stand");
        run.check(docs.encrypter.openAndDecrypt(PlayerDetails::kSaveFile) == defaults.saveRecord(),
                  "the defaults are written in place of an unreadable profile");
    } else {
        run.check(docs.files.read(docs.path(PlayerDetails::kSaveFile)) == std::string(fileBytes),
                  "a loaded profile is not written back");
        run.check(profile.numCoins >= 0 && profile.numPlays >= 0 && profile.totalPlays >= 0,
                  "loaded counts are never negative");
        run.check(profile.nextPesterID >= 0 && profile.nextPesterID < 4,
                  "the next request is one of the four");
        run.check(run.log().count(kKeptDefaults) - keptBefore <= 1,
                  "the values that kept their defaults are named in one line");
        run.check(profile.saveLocally(), "a loaded profile can be saved");
        PlayerDetails again(docs.services(gameDetails), {}, {});
        again.loadLocally();
        run.check(!docs.has(aside), "a profile the game saved reads back");
        run.check(sameProfile(profile, again), "a saved profile reads back unchanged");
    }

    fuzz::playWith(run, profile);
}

void loadScores(fuzz::Run& run, Documents& docs, std::string_view fileBytes) {
    docs.clear();
    docs.files.write(docs.path(LocalScoreDetails::kSaveFile), fileBytes);
    LocalScoreDetails table(docs.encrypter);
    table.loadLocally();

    const std::string aside = std::string(LocalScoreDetails::kSaveFile) + std::string(FileEncrypter::kUnreadableSuffix);
    if (docs.has(aside)) {
        run.check(docs.files.read(docs.path(aside)) == std::string(fileBytes),
                  "an unreadable score table is kept aside as it was");
        run.check(run.log().contains("Save file 2.bin cannot be read back"),
                  "an unreadable score table is reported");
        run.check(table.scores == LocalScoreDetails::Scores{}, "the zeros stand");
    } else {
        run.check(table.saveLocally(), "a loaded score table can be saved");
        LocalScoreDetails again(docs.encrypter);
        again.loadLocally();
        run.check(!docs.has(aside) && again.scores == table.scores, "a saved score table reads back unchanged");
    }

    const int place = table.gameFinished(123456);
    run.check(place >= 1 && place <= LocalScoreDetails::kNotPlaced, "a score is placed 1 to 10, or not");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Run run;
    Documents& docs = documents();
    const std::string_view input = fuzz::textOf(data, size);

    const std::string scrambled = FileEncrypter::scramble(input, FileEncrypter::kDefaultBase);
    run.check(FileEncrypter::unscramble(scrambled, FileEncrypter::kDefaultBase) == std::string(input),
              "the scrambler gives back what it hid");

    for (std::string_view file : {input, std::string_view(scrambled)}) {
        loadProfile(run, docs, file);
        loadScores(run, docs, file);
    }
    docs.clear();
    return 0;
}
