#pragma once
// Stand-in for the primary ad network's client package: a session with app ids per platform,
// banners, full-screen ads loaded and then shown, and ad links that open a promoted game's
// page. It serves the house ads (see HouseAds) and reports to listeners with the event types
// the real client uses: "adReceived", "adNotReceived", "adDisplayed", "adClicked" and
// "adClosed". Every report comes from a timer or a tap, never from inside a call of ours.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/services/house_ads.hpp"

namespace engine {

class PrimaryAdClient {
public:
    /// Names one banner, full-screen ad or ad link of this client; 0 is never used.
    using AdId = uint64_t;
    /// Receives the event type of each report.
    using Listener = std::function<void(const std::string& type)>;

    explicit PrimaryAdClient(AdEnvironment env);
    /// Takes every ad off the screen and cancels loads in flight; no listener is called.
    ~PrimaryAdClient();
    PrimaryAdClient(const PrimaryAdClient&) = delete;
    PrimaryAdClient& operator=(const PrimaryAdClient&) = delete;

    /// Starts the session with the app ids keyed by platform name ("Android", "iPhone OS").
    /// Ads are only served once a session runs.
    void startSession(std::map<std::string, std::string> appIds);
    bool sessionStarted() const { return sessionStarted_; }
    /// The app id the session uses for this device's platform (empty: none given for it).
    const std::string& sessionAppId() const { return appId_; }

    /// Loads a banner and shows it, centred on (centreX, centreY), `width` x `height` content
    /// units, as soon as it has loaded: "adReceived" then "adDisplayed", or "adNotReceived"
    /// (the banner is then gone). A tap on it opens the promoted game and reports "adClicked".
    AdId createBanner(Listener listener, double centreX, double centreY, double width, double height);
    /// Removes the banner (loading or shown); it reports nothing more. Unknown ids are ignored.
    void releaseBanner(AdId id);

    /// Loads a full-screen ad without showing it: "adReceived" or "adNotReceived".
    AdId createFullscreen(Listener listener);
    /// Shows a loaded full-screen ad over everything ("adDisplayed"); the player closes it
    /// ("adClosed") or taps it, which opens the promoted game ("adClicked"). Either way the
    /// ad is then used up. False (nothing shown) when the ad is unknown, still loading or
    /// already shown.
    bool showFullscreen(AdId id);
    /// Forgets a full-screen ad (taking it off the screen if shown); it reports nothing more.
    void releaseFullscreen(AdId id);

    /// Loads an ad link: "adReceived" or "adNotReceived". It is never opened.
    AdId createAdLink(Listener listener);
    /// Loads a fresh ad link and, once it has loaded, opens its target (the promoted game's
    /// page) outside the app. Nothing opens when no link can be had.
    void openAdLink();

    // What is on screen, for tests and the headless runner.
    struct BannerState {
        AdId id = 0;
        Bounds box;
        bool displayed = false;
    };
    /// Every banner this client has (loading or shown), oldest first.
    std::vector<BannerState> banners() const;
    /// True while one of its full-screen ads is on screen.
    bool fullscreenShowing() const;
    /// Ad links opened so far (each also went to the platform's open-address call).
    int adLinksOpened() const { return adLinksOpened_; }

private:
    struct Ad {
        AdKind kind = AdKind::banner;
        Listener listener;
        TimerHandle timer;
        HouseAds::View view;
        Bounds box;
        bool loaded = false;
        bool shown = false;
    };

    /// A new ad of `kind` whose load (one of the three below) runs after the network's delay.
    AdId add(AdKind kind, Listener listener, Bounds box = {});
    /// Drops the ad when it is one of `kind`.
    void release(AdId id, AdKind kind);
    /// The end of a banner's or full-screen ad's load: "adNotReceived" (the ad is then
    /// forgotten) without a session or an ad to deliver, with a line naming `what`; else the
    /// ad is loaded and reports "adReceived". True when the ad is still there after that.
    bool receive(AdId id, AdKind kind, const std::string& what);
    void loadBanner(AdId id);
    void loadFullscreen(AdId id);
    void loadAdLink(AdId id);
    /// Calls the ad's listener with `type`; `forget` removes the ad first (its last report).
    void report(AdId id, const std::string& type, bool forget = false);
    void drop(AdId id);

    HouseAds house_;
    bool sessionStarted_ = false;
    std::string appId_;
    std::map<AdId, Ad> ads_;
    AdId nextId_ = 1;
    std::vector<TimerHandle> linkOpens_;
    int adLinksOpened_ = 0;
};

}  // namespace engine
