#pragma once
// What the fuzz targets that load or change the player's profile share: a documents folder
// of their own with the real scrambler on it, a fixed clock, and reports that go nowhere.

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/system/files.hpp"
#include "game/gameScripts/gameDetails.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/scripts/fileEncrypter.hpp"
#include "tools/fuzz/fuzz_support.hpp"

namespace fuzz {

/// Wednesday 2026-01-07 12:00:00 UTC.
constexpr int64_t kNow = 1767787200;

class NoReports final : public game::PlayerDetails::Reports {
public:
    void gameFinished(int64_t) override {}
    void saveScoreWithTime(int64_t, int64_t) override {}
    void playedGameWithCoins(int, int64_t) override {}
    void ratedApp() override {}
    void ratedAppForCoins() override {}
    void installApp() override {}
    void installAppForCoins() override {}
    void likedUsForCoins() override {}
    void likedGameForCoins() override {}
    void invitedFriend() override {}
    void invitedFriendForCoins() override {}
};

struct Documents {
    ScratchDir scratch;
    engine::Files files{engine::Directories::under(scratch.path(), scratch.path() / "resource")};
    game::FileEncrypter encrypter{files};
    NoReports reports;

    std::filesystem::path path(const std::string& name) const { return encrypter.pathOf(name); }
    bool has(const std::string& name) const { return files.exists(path(name)); }
    /// Removes every file of the documents folder.
    void clear() const {
        for (const std::string& name : files.list(files.documentsDir())) files.remove(path(name));
    }
    /// A profile's services on this folder, at kNow; `gameDetails` must outlive the profile.
    game::PlayerDetails::Services services(game::GameDetails& gameDetails) {
        return {.encrypter = encrypter, .reports = reports, .gameDetails = gameDetails, .utcTime = [] {
                    return kNow;
                }};
    }
};

/// What a screen does with a profile once it is loaded or synced: the plays that came back
/// are given back, requests are asked for, a round is played and ends. Checks what must hold
/// throughout for any profile.
inline void playWith(Run& run, game::PlayerDetails& profile) {
    const int64_t wait = profile.updatePlays();
    run.check(profile.numPlays >= 0 && profile.numPlays <= profile.maxPlays,
              "plays stay between none and the stock");
    run.check(wait >= 0 && wait <= profile.playSpawnTime, "the wait for a play is at most one period");
    for (int i = 0; i < 3; ++i) (void)profile.getPester();
    profile.playedGameWithCoins(false, 10);
    profile.gameFinished(5, 123456);
    run.check(profile.numCoins >= 0, "coins never go below none");
}

}  // namespace fuzz
