/*
 * Passes calls on to the service only when the flag fixed at construction is set; otherwise they
 * return silently.
 */
#include "game/scripts/analytics.hpp"

#include "engine/services/analytics_client.hpp"

namespace game {

Analytics::Analytics(engine::AnalyticsClient& service, bool useAnalytics)
    : service_(service), useAnalytics_(useAnalytics) {}

void Analytics::init(const std::string& key) {
    if (useAnalytics_) service_.init(key);
}

void Analytics::logEvent(const std::string& name) {
    if (useAnalytics_) service_.logEvent(name);
}

}  // namespace game
