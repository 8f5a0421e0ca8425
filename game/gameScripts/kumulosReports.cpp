/*
 * Passes each report straight to the backend client with its arguments unchanged, keeping no state
 * and deciding nothing, so the caller must judge whether a report is due.
 */
#include "game/gameScripts/kumulosReports.hpp"

#include "game/gameScripts/KumulosApi.hpp"

namespace game {

void KumulosReports::gameFinished(int64_t coinReward) { api_.gameFinished({}, coinReward); }

void KumulosReports::saveScoreWithTime(int64_t highScore, int64_t highScoreTime) {
    api_.saveScoreWithTime({}, highScore, highScoreTime);
}

// The profile passes 1 for `freePlay` when no play was used up, 0 otherwise, and as `coinsSpent`
// the coins really taken after limiting them to the balance.
void KumulosReports::playedGameWithCoins(int freePlay, int64_t coinsSpent) {
    api_.playedGameWithCoins({}, freePlay, coinsSpent);
}

void KumulosReports::ratedApp() { api_.ratedApp({}); }
void KumulosReports::ratedAppForCoins() { api_.ratedAppForCoins({}); }
void KumulosReports::installApp() { api_.installApp({}); }
void KumulosReports::installAppForCoins() { api_.installAppForCoins({}); }
void KumulosReports::likedUsForCoins() { api_.likedUsForCoins({}); }
void KumulosReports::likedGameForCoins() { api_.likedGameForCoins({}); }
void KumulosReports::invitedFriend() { api_.invitedFriend({}); }
void KumulosReports::invitedFriendForCoins() { api_.invitedFriendForCoins({}); }

}  // namespace game
