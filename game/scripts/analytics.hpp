#pragma once
// Analytics: forwards the game's few named events to the platform's analytics service, in
// the editions that use it (useAnalytics); elsewhere every call does nothing and nothing
// reaches the service.
//
// The events: "appLoaded" (start-up), "gameStarted" (bonus screen), "gameEnded - board
// complete" and "gameEnded - game over" (game summary).

#include <string>

namespace engine {
class AnalyticsClient;
}

namespace game {

class Analytics {
public:
    static constexpr const char* kAppLoaded = "appLoaded";
    static constexpr const char* kGameStarted = "gameStarted";
    static constexpr const char* kGameEndedBoardComplete = "gameEnded - board complete";
    static constexpr const char* kGameEndedGameOver = "gameEnded - game over";

    /// `service` must outlive this object.
    Analytics(engine::AnalyticsClient& service, bool useAnalytics);

    /// Starts the service with the edition's key when useAnalytics is set.
    void init(const std::string& key);
    /// Records the event when useAnalytics is set.
    void logEvent(const std::string& name);

private:
    engine::AnalyticsClient& service_;
    bool useAnalytics_;
};

}  // namespace game
