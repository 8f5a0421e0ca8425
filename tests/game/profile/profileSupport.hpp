#pragma once
// What the profile and score-table tests share: a fresh documents folder per test, the real
// scrambler on it, a clock the test sets by hand, and a recording stand-in for the backend
// reports.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/system/files.hpp"
#include "engine/system/json.hpp"
#include "game/gameScripts/gameDetails.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/scripts/fileEncrypter.hpp"
#include "tests/fixtures/temp_dir.hpp"

namespace profile_test {

/// A documents folder of its own, removed with everything in it at the end.
class TempDocuments {
public:
    TempDocuments() { files_.emplace(engine::Directories::under(root_.path(), root_ / "resource")); }

    const engine::Files& files() const { return *files_; }
    std::filesystem::path path(const std::string& name) const { return files_->documentsDir() / name; }
    std::optional<std::string> bytes(const std::string& name) const { return files_->read(path(name)); }
    void put(const std::string& name, const std::string& bytes) const { files_->write(path(name), bytes); }
    bool has(const std::string& name) const { return files_->exists(path(name)); }
    std::vector<std::string> names() const { return files_->list(files_->documentsDir()); }

private:
    fixtures::TempDir root_{"quillow-profile"};
    std::optional<engine::Files> files_;
};

/// Every report the profile sent, as "method(arguments)".
class RecordingReports final : public game::PlayerDetails::Reports {
public:
    std::vector<std::string> sent;

    void gameFinished(int64_t coinReward) override { add("gameFinished(" + std::to_string(coinReward) + ")"); }
    void saveScoreWithTime(int64_t highScore, int64_t highScoreTime) override {
        add("saveScoreWithTime(" + std::to_string(highScore) + "," + std::to_string(highScoreTime) + ")");
    }
    void playedGameWithCoins(int freePlay, int64_t coinsSpent) override {
        add("playedGameWithCoins(" + std::to_string(freePlay) + "," + std::to_string(coinsSpent) + ")");
    }
    void ratedApp() override { add("ratedApp()"); }
    void ratedAppForCoins() override { add("ratedAppForCoins()"); }
    void installApp() override { add("installApp()"); }
    void installAppForCoins() override { add("installAppForCoins()"); }
    void likedUsForCoins() override { add("likedUsForCoins()"); }
    void likedGameForCoins() override { add("likedGameForCoins()"); }
    void invitedFriend() override { add("invitedFriend()"); }
    void invitedFriendForCoins() override { add("invitedFriendForCoins()"); }

private:
    void add(std::string call) { sent.push_back(std::move(call)); }
};

/// 2026-01-07 12:00:00 UTC, a Wednesday: week 683 since the week epoch, which ends on Monday
/// 2026-01-12 00:00:00 UTC.
constexpr int64_t kWednesday = 1767787200;
constexpr int64_t kNextMonday = 1768176000;

/// A profile on a temporary documents folder with a hand-set clock.
struct ProfileRig {
    explicit ProfileRig(game::PlayerDetails::Tunables edition = {},
                        game::PlayerDetails::DefaultNames names = {})
        : encrypter(docs.files()),
          profile(services(), edition, std::move(names)) {}

    game::PlayerDetails::Services services() {
        return {.encrypter = encrypter,
                .reports = reports,
                .gameDetails = gameDetails,
                .utcTime = [this] { return now; },
                .postScoreToFacebook = [this](int64_t score) {
                    facebookPosts.push_back(score);
                },
                .localTime = [this] { return localNow; }};
    }

    /// The record in "1.bin" as the game reads it back.
    std::optional<engine::Json> saved() const { return encrypter.openAndDecrypt("1.bin"); }

    int64_t now = kWednesday;
    /// The device clock, which may differ from the game's time.
    int64_t localNow = kWednesday + 3600;
    TempDocuments docs;
    game::FileEncrypter encrypter;
    RecordingReports reports;
    game::GameDetails gameDetails;
    std::vector<int64_t> facebookPosts;
    game::PlayerDetails profile;
};

}  // namespace profile_test
