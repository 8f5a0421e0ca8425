/*
 * Turns each backend call of the game into a named request with parameters and runs it as an
 * operation that this object owns. The public calls do no work of their own: they pass a method
 * name and its values to ExecuteRequest, which either starts an operation or, when the backend is
 * switched off, answers locally with an empty result. An operation stays in the owned list until
 * release() hands it out or the destructor cancels it. The API key, secret key and session token
 * are held here and given to each new operation.
 */
#include "game/gameScripts/KumulosApi.hpp"

#include <algorithm>

#include "engine/core/events.hpp"
#include "engine/net/http.hpp"
#include "game/game.hpp"

namespace game {

namespace {
// Delay before the local empty answer, in the unit timers_.after() takes.
constexpr int kLocalAnswerMs = 100;
}  // namespace

KumulosApi::KumulosApi(engine::Http& http, engine::Timers& timers, engine::Events& events,
                       engine::Random& random, NetworkConnection& network,
                       BuildSettings::Backend backend, bool removeKumulos)
    : http_(http),
      timers_(timers),
      events_(events),
      random_(random),
      network_(network),
      removeKumulos_(removeKumulos),
      mAPIKey(std::move(backend.apiKey)),
      mSecretKey(std::move(backend.secretKey)) {
    // The keys were already moved out in the initializer list, so this takes over the remaining
    // fields.
    backend_ = std::move(backend);
    // A moved-from string has an unspecified value, so both are emptied explicitly; the keys then
    // live only in mAPIKey and mSecretKey.
    backend_.apiKey.clear();
    backend_.secretKey.clear();
}

KumulosApi::~KumulosApi() {
    // Operations hold a reference to this object, so they are cancelled while it is still whole,
    // before the list destroys them.
    for (auto& operation : operations_) operation->cancel();
    operations_.clear();
    for (auto& answer : localAnswers_) answer.cancel();
}

void KumulosApi::ExecuteRequest(KsCallback callback, const std::string& methodName,
                                KsParams params, bool force) {
    // With the backend switched off, only forced calls reach the network. For example,
    // getServerTime is answered with nullopt after the delay, while getAdProviders still goes out.
    if (removeKumulos_ && !force) {
        // Handles of answers already given are dropped here, so the list doesn't grow with every
        // call.
        std::erase_if(localAnswers_, [](const engine::TimerHandle& h) { return !h.active(); });
        // The answer comes from a timer, not from inside this call. The lambda owns the callback
        // and doesn't touch this object.
        localAnswers_.push_back(timers_.after(kLocalAnswerMs, [callback = std::move(callback)] {
            if (callback) callback(std::nullopt);
        }));
        return;
    }
    auto operation = std::make_unique<KsApiOperation>(*this, mSessionToken, mAPIKey, mSecretKey,
                                                      methodName, std::move(params), backend_);
    // The raw pointer is taken first because the move below leaves `operation` null. The object
    // itself stays put when the vector grows.
    KsApiOperation* started = operation.get();
    // Stored before it is started, so release() can already find it if called during
    // executeWWWRequest.
    operations_.push_back(std::move(operation));
    started->executeWWWRequest(std::move(callback));
}

// Only announces the event; the session token and running operations are left as they are.
void KumulosApi::dispatchLostNetwork() { events_.dispatch(Game::kLostNetwork); }

// Passes ownership to the caller, so the operation lives on until the caller drops the result. An
// operation that isn't in the list, or was released before, gives null.
std::unique_ptr<KsApiOperation> KumulosApi::release(KsApiOperation* operation) {
    auto it = std::find_if(operations_.begin(), operations_.end(),
                           [operation](const auto& owned) { return owned.get() == operation; });
    if (it == operations_.end()) return nullptr;
    // Moved out before the erase, which would otherwise destroy the operation.
    std::unique_ptr<KsApiOperation> owned = std::move(*it);
    operations_.erase(it);
    return owned;
}

// The access token travels as a parameter, separate from the session token that every operation
// receives.
void KumulosApi::checkSessionValid(KsCallback callback, const std::string& accessToken) {
    ExecuteRequest(std::move(callback), "checkSessionValid", {{"accessToken", accessToken}});
}

void KumulosApi::gameFinished(KsCallback callback, int64_t coinReward) {
    ExecuteRequest(std::move(callback), "gameFinished", {{"coinReward", coinReward}});
}

// Forced, so it is sent even when the backend is switched off.
void KumulosApi::getAdProviders(KsCallback callback) {
    ExecuteRequest(std::move(callback), "getAdProviders", {}, true);
}

void KumulosApi::getChineseStoreLink(KsCallback callback) {
    ExecuteRequest(std::move(callback), "getChineseStoreLink", {}, true);
}

void KumulosApi::getHighScoresWithTimeNoNewScore(KsCallback callback, int64_t weekNumber) {
    ExecuteRequest(std::move(callback), "getHighScoresWithTimeNoNewScore",
                   {{"weekNumber", weekNumber}});
}

void KumulosApi::getServerTime(KsCallback callback) {
    ExecuteRequest(std::move(callback), "getServerTime", {});
}

void KumulosApi::installApp(KsCallback callback) {
    ExecuteRequest(std::move(callback), "installApp", {});
}

void KumulosApi::installAppForCoins(KsCallback callback) {
    ExecuteRequest(std::move(callback), "installAppForCoins", {});
}

void KumulosApi::invitedFriend(KsCallback callback) {
    ExecuteRequest(std::move(callback), "invitedFriend", {});
}

void KumulosApi::invitedFriendForCoins(KsCallback callback) {
    ExecuteRequest(std::move(callback), "invitedFriendForCoins", {});
}

void KumulosApi::likedGameForCoins(KsCallback callback) {
    ExecuteRequest(std::move(callback), "likedGameForCoins", {});
}

void KumulosApi::likedUsForCoins(KsCallback callback) {
    ExecuteRequest(std::move(callback), "likedUsForCoins", {});
}

void KumulosApi::playedGameWithCoins(KsCallback callback, int freePlay, int64_t coinsSpent) {
    ExecuteRequest(std::move(callback), "playedGameWithCoins",
                   {{"freePlay", freePlay}, {"coinsSpent", coinsSpent}});
}

void KumulosApi::ratedApp(KsCallback callback) {
    ExecuteRequest(std::move(callback), "ratedApp", {});
}

void KumulosApi::ratedAppForCoins(KsCallback callback) {
    ExecuteRequest(std::move(callback), "ratedAppForCoins", {});
}

void KumulosApi::saveScoreWithTime(KsCallback callback, int64_t highScore,
                                   int64_t highScoreTime) {
    ExecuteRequest(std::move(callback), "saveScoreWithTime",
                   {{"highScore", highScore}, {"highScoreTime", highScoreTime}});
}

// Sends the whole set of values in one request, including highScore and highScoreTime.
void KumulosApi::syncUserNoScores(KsCallback callback, const SyncUserValues& values) {
    ExecuteRequest(std::move(callback), "syncUserNoScores",
                   {{"accessToken", values.accessToken},
                    {"numCoins", values.numCoins},
                    {"numPlays", values.numPlays},
                    {"playTimestamp", values.playTimestamp},
                    {"highScore", values.highScore},
                    {"highScoreTime", values.highScoreTime},
                    {"infinitePlays", values.infinitePlays},
                    {"adsRemoved", values.adsRemoved},
                    {"hasRated", values.hasRated},
                    {"hasUserID", values.hasUserID}});
}

}  // namespace game
