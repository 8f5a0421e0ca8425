#pragma once
// libAds: the game's own ad mediation. A banner along the bottom edge and full-screen ads
// between rounds come from the primary ad network; when it fails to deliver one, everything
// moves to the fallback network until the app next returns from the background. The primary
// network's ad link (a promoted game's store page) backs the "Install FREE game!" offers.
// Screens never talk to an ad network: they call these operations and lay themselves out
// around the fixed banner height.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/timers.hpp"
#include "engine/services/house_ads.hpp"

namespace engine {
class FallbackAdClient;
class PrimaryAdClient;
struct Metrics;
}  // namespace engine

namespace game {

struct BuildSettings;

class LibAds {
public:
    /// Receives "adNotAvailable", "adClicked" or "adClosed".
    using Callback = std::function<void(const std::string& result)>;

    /// Height of the banner and of the black strip behind it (points). Screens subtract it,
    /// and overlays sit half of it higher, while the profile's adsRemoved is false.
    static constexpr double bannerHeight = 50;
    /// showFullScreenAd answers from a timer this long after the call, never within it.
    static constexpr int kShowFullScreenDelayMs = 100;

    /// What libAds uses; every reference must outlive it.
    struct Services {
        /// What the ad networks' clients need when they are loaded.
        engine::AdEnvironment ads;
        engine::Timers& timers;
        /// The visible screen's edges (topY, bottomY, totalWidth).
        const engine::Metrics& metrics;
    };

    explicit LibAds(Services services);
    /// Takes every ad off the screen; pending callbacks are dropped.
    ~LibAds();
    LibAds(const LibAds&) = delete;
    LibAds& operator=(const LibAds&) = delete;

    // Settings, assigned by start-up before init.
    /// The primary network's app ids keyed by platform name ("Android", "iPhone OS").
    std::map<std::string, std::string> revmobIds;
    /// The fallback network's channel ids for banners and full-screen ads, and its publisher.
    std::string lunarChannelId;
    std::string lunarFullscreenId;
    std::string lunarPublisherId;

    /// Assigns the four settings above from the build's settings for this platform and
    /// edition (the Amazon edition's own Android id comes with them).
    void assignSettings(const BuildSettings& settings);

    /// Called once by start-up. Loads the primary network's client (with its session and a
    /// probing ad link) when ads or ad links are used, and the fallback one when ads are.
    void init(bool removeAds, bool useAdLinks);
    /// Shows the banner (it then stays across screens until hideBanner).
    void showBanner();
    /// Removes the banner.
    void hideBanner();
    /// Starts loading a primary full-screen ad ahead of showFullScreenAd.
    void cacheFullScreenAd();
    /// Shows a full-screen ad or says none is available. `callback` gets at most one result,
    /// always from the 100 ms timer or later; a fallback network's ad reports only a click.
    void showFullScreenAd(Callback callback);
    /// Opens the primary network's ad link. When it was opened for the install offer is the
    /// profile's to keep (PlayerDetails::installedTime), across launches.
    void openAdLink();
    /// Makes the primary network the one in use again (on every return from the background).
    void swapToRevmob();
    /// False once the primary network could not deliver the probing ad link, and in editions
    /// without ad links.
    bool adLinksAvailable() const { return adLinks_; }

    // State, for screens and tests.
    bool showAds() const { return showAds_; }
    bool usingPrimary() const { return usingPrimary_; }
    bool bannerShown() const { return bannerShown_; }
    bool fullScreenReady() const { return fullScreenReady_; }
    /// The loaded clients (null when not loaded).
    engine::PrimaryAdClient* primaryClient() const { return primary_.get(); }
    engine::FallbackAdClient* fallbackClient() const { return fallback_.get(); }

private:
    using AdId = uint64_t;
    using Once = std::shared_ptr<Callback>;

    void createBanner(double centreY);
    void onBannerEvent(AdId banner, const std::string& type);
    void createFullScreenAd();
    void onFullScreenEvent(AdId ad, const std::string& type);
    void presentFullScreenAd(const Once& callback);
    void showFallback(double x, double y, const std::string& channel, bool skipFullscreen,
                      std::function<void()> onClick);
    /// Calls the callback once; later calls through the same holder do nothing.
    static void answer(const Once& callback, const std::string& result);

    Services services_;
    std::unique_ptr<engine::PrimaryAdClient> primary_;
    std::unique_ptr<engine::FallbackAdClient> fallback_;
    bool showAds_ = false;
    bool usingPrimary_ = true;
    bool adLinks_ = false;
    AdId banner_ = 0;
    bool bannerShown_ = false;
    AdId fullScreen_ = 0;
    bool fullScreenReady_ = false;
    Once pending_;
    std::vector<engine::TimerHandle> answers_;
};

}  // namespace game
