#pragma once
// The profile's reports sent through the backend client. Reports go out without a completion
// handler: their answers are not used and a failed report changes nothing locally.

#include <cstdint>

#include "game/gameScripts/playerDetails.hpp"

namespace game {

class KumulosApi;

class KumulosReports final : public PlayerDetails::Reports {
public:
    /// `api` must outlive this object.
    explicit KumulosReports(KumulosApi& api) : api_(api) {}

    void gameFinished(int64_t coinReward) override;
    void saveScoreWithTime(int64_t highScore, int64_t highScoreTime) override;
    void playedGameWithCoins(int freePlay, int64_t coinsSpent) override;
    void ratedApp() override;
    void ratedAppForCoins() override;
    void installApp() override;
    void installAppForCoins() override;
    void likedUsForCoins() override;
    void likedGameForCoins() override;
    void invitedFriend() override;
    void invitedFriendForCoins() override;

private:
    KumulosApi& api_;
};

}  // namespace game
