#pragma once
// Stand-in for the fallback ad network's client package: one call shows an ad for a channel
// and publisher at a position, another hides it. The client keeps its ad on screen by itself
// and reports nothing but a click, through the handler given with the ad. It serves the house
// ads (see HouseAds): a banner, or, when full-screen answers are allowed, the full-screen ad,
// which the player closes (unreported) or taps (reported as a click).

#include <functional>
#include <optional>
#include <string>

#include "engine/services/house_ads.hpp"

namespace engine {

/// What the game passes when it shows a fallback ad.
struct FallbackAdOptions {
    /// An embedded web view for the ad's target; false uses the client's own pop-up view.
    bool useWebView = false;
    /// Top left of a banner in content units. Full-screen answers cover the visible screen.
    double x = 0, y = 0;
    std::string channelId{};
    std::string publisherId{};
    std::optional<std::string> appVersion{};
    /// True: only banners; false: the network may answer with a full-screen ad.
    bool skipFullscreen = true;
    /// Called when the player follows the ad (after its target has been opened).
    std::function<void()> onClick{};
};

class FallbackAdClient {
public:
    explicit FallbackAdClient(AdEnvironment env);
    /// Takes its ads off the screen; no handler is called.
    ~FallbackAdClient();
    FallbackAdClient(const FallbackAdClient&) = delete;
    FallbackAdClient& operator=(const FallbackAdClient&) = delete;

    /// Fetches an ad for the channel and shows it once loaded. A banner replaces the banner
    /// this client shows; a full-screen ad goes over everything, the banner staying beneath.
    /// Without an ad to deliver (or without a channel or publisher id) nothing is shown and
    /// nothing is reported, as the real client does.
    void show(FallbackAdOptions options);
    /// Takes its ads off the screen and stops loads in flight.
    void hide();

    /// For tests and the headless runner.
    bool bannerShowing() const { return banner_.alive(); }
    bool fullscreenShowing() const { return fullscreen_.alive(); }
    /// The channel of the last ad asked for.
    const std::string& lastChannel() const { return lastChannel_; }
    int adsRequested() const { return requested_; }

private:
    HouseAds house_;
    HouseAds::View banner_, fullscreen_;
    TimerHandle bannerLoad_, fullscreenLoad_;
    std::string lastChannel_;
    int requested_ = 0;
};

}  // namespace engine
