/*
 * Shows house ads after a simulated load, with one slot for a banner and one for a full-screen ad.
 * A request picks its slot, replaces that slot's pending load, and decides only when the load ends
 * whether an ad is delivered. hide and the destructor empty both slots and cancel both loads.
 */
#include "engine/services/fallback_ad_client.hpp"

#include "engine/core/log.hpp"

namespace engine {

FallbackAdClient::FallbackAdClient(AdEnvironment env) : house_(std::move(env), "fallback") {}

// The load callbacks hold this, so loads in flight have to be cancelled before the object goes.
FallbackAdClient::~FallbackAdClient() { hide(); }

void FallbackAdClient::show(FallbackAdOptions options) {
    ++requested_;
    lastChannel_ = options.channelId;
    if (options.channelId.empty() || options.publisherId.empty()) {
        log(house_.logPrefix() + "an ad needs a channel and a publisher id; nothing shown");
        return;
    }
    const bool fullscreen = !options.skipFullscreen;
    TimerHandle& load = fullscreen ? fullscreenLoad_ : bannerLoad_;
    // A newer request for the same slot wins over one still loading.
    load.cancel();
    load = house_.afterLoad([this, fullscreen, o = std::move(options)] {
        if (!house_.delivers(fullscreen ? AdKind::fullscreen : AdKind::banner)) {
            log(house_.logPrefix() + "no ad for channel " + o.channelId);
            return;
        }
        auto clicked = [this, onClick = o.onClick, fullscreen] {
            house_.openPromoted();
            // A followed full-screen ad is done; a followed banner stays, as the client keeps it.
            if (fullscreen) fullscreen_.remove();
            if (onClick) onClick();
        };
        if (fullscreen) {
            // Overwriting a View does not take its object off the stage, so the old one is removed
            // first.
            fullscreen_.remove();
            fullscreen_ = house_.addFullscreen(clicked, [this] { fullscreen_.remove(); });
        } else {
            banner_.remove();
            banner_ = house_.addBanner(
                Bounds{o.x, o.y, o.x + HouseAds::kBannerWidth, o.y + HouseAds::kBannerHeight}, clicked);
        }
    });
}

void FallbackAdClient::hide() {
    bannerLoad_.cancel();
    fullscreenLoad_.cancel();
    banner_.remove();
    fullscreen_.remove();
}

}  // namespace engine
