#pragma once
// The game's one door to the hosted backend: one operation per backend method, the keys, and
// the session token. Every call answers once through its callback (which may be empty), on
// the app's thread, from the HTTP poll or from a timer.
//
// Editions without the backend (removeKumulos) send only the forced methods; every other call
// is answered locally, with no result, 100 ms later.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/scripts/KsApiOperation.hpp"

#include "engine/core/timers.hpp"

namespace engine {
class Http;
class Random;
class Events;
}  // namespace engine

namespace game {

class NetworkConnection;

class KumulosApi {
public:
    /// The profile's values sent by syncUserNoScores, in the order they go out.
    struct SyncUserValues {
        std::string accessToken;
        int64_t numCoins = 0;
        int64_t numPlays = 0;
        int64_t playTimestamp = 0;
        int64_t highScore = 0;
        int64_t highScoreTime = 0;
        bool infinitePlays = false;
        bool adsRemoved = false;
        bool hasRated = false;
        bool hasUserID = false;  // the profile's usingFacebook
    };

    /// Every reference must outlive this object. Requests still in flight when it is
    /// destroyed are cancelled and their callbacks never run.
    KumulosApi(engine::Http& http, engine::Timers& timers, engine::Events& events,
               engine::Random& random, NetworkConnection& network, BuildSettings::Backend backend,
               bool removeKumulos);
    ~KumulosApi();
    KumulosApi(const KumulosApi&) = delete;
    KumulosApi& operator=(const KumulosApi&) = delete;

    /// Stores the token sent with every later request (an empty token sends none).
    void SetSessionToken(std::string token) { mSessionToken = std::move(token); }
    const std::string& sessionToken() const { return mSessionToken; }

    /// The one path to the backend: sends `methodName` with `params` unless the edition runs
    /// without the backend and `force` is false; then `callback` gets no result after 100 ms.
    void ExecuteRequest(KsCallback callback, const std::string& methodName, KsParams params,
                        bool force = false);

    void checkSessionValid(KsCallback callback, const std::string& accessToken);
    void gameFinished(KsCallback callback, int64_t coinReward);
    void getAdProviders(KsCallback callback);
    void getChineseStoreLink(KsCallback callback);
    /// `weekNumber` 0 asks for the current week.
    void getHighScoresWithTimeNoNewScore(KsCallback callback, int64_t weekNumber);
    void getServerTime(KsCallback callback);
    void installApp(KsCallback callback);
    void installAppForCoins(KsCallback callback);
    void invitedFriend(KsCallback callback);
    void invitedFriendForCoins(KsCallback callback);
    void likedGameForCoins(KsCallback callback);
    void likedUsForCoins(KsCallback callback);
    /// `freePlay` is 1 when the round used up no play, else 0.
    void playedGameWithCoins(KsCallback callback, int freePlay, int64_t coinsSpent);
    void ratedApp(KsCallback callback);
    void ratedAppForCoins(KsCallback callback);
    /// `highScoreTime` in seconds since the Unix epoch, server-corrected.
    void saveScoreWithTime(KsCallback callback, int64_t highScore, int64_t highScoreTime);
    void syncUserNoScores(KsCallback callback, const SyncUserValues& values);

    /// Requests sent and not yet answered.
    std::size_t requestsInFlight() const { return operations_.size(); }

    // For KsApiOperation.
    engine::Http& http() { return http_; }
    engine::Random& random() { return random_; }
    NetworkConnection& network() { return network_; }
    void dispatchLostNetwork();
    /// Hands ownership of a finished request back to it (null if it is not ours).
    std::unique_ptr<KsApiOperation> release(KsApiOperation* operation);

private:
    engine::Http& http_;
    engine::Timers& timers_;
    engine::Events& events_;
    engine::Random& random_;
    NetworkConnection& network_;
    BuildSettings::Backend backend_;  // where to; the keys live in the fields below
    bool removeKumulos_;

    std::string mAPIKey;
    std::string mSecretKey;
    std::string mSessionToken;

    std::vector<std::unique_ptr<KsApiOperation>> operations_;
    std::vector<engine::TimerHandle> localAnswers_;  // the 100 ms local answers still due
};

}  // namespace game
