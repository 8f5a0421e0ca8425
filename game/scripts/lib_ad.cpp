/*
 * Chooses between two ad networks for banners and full-screen ads, with usingPrimary_ as the
 * switch. Start-up assigns the settings, then calls init, which loads the clients the other
 * operations work on. The primary client reports back through onBannerEvent and onFullScreenEvent,
 * which compare the reported id with the current one; a failed delivery there turns usingPrimary_
 * off, and swapToRevmob turns it on again. A full-screen request travels from a timer to
 * presentFullScreenAd, and its callback sits in a shared holder that answer empties on first use.
 */
#include "game/scripts/lib_ad.hpp"

#include <algorithm>

#include "engine/app/metrics.hpp"
#include "engine/core/log.hpp"
#include "engine/services/fallback_ad_client.hpp"
#include "engine/services/primary_ad_client.hpp"
#include "game/config/buildSettings.hpp"

namespace game {

LibAds::LibAds(Services services) : services_(std::move(services)) {}

LibAds::~LibAds() {
    // The timer callbacks capture this, so none may fire once the object is gone.
    for (engine::TimerHandle& t : answers_) t.cancel();
}

void LibAds::assignSettings(const BuildSettings& settings) {
    revmobIds = {{"Android", settings.primaryAndroidAppId}, {"iPhone OS", settings.primaryIosAppId}};
    lunarChannelId = settings.fallbackChannelId;
    lunarFullscreenId = settings.fallbackFullscreenId;
    lunarPublisherId = settings.fallbackPublisherId;
}

void LibAds::init(bool removeAds, bool useAdLinks) {
    // Ad links count as available from here on; only the probe's "adNotReceived" below takes that
    // back.
    adLinks_ = useAdLinks;
    showAds_ = !removeAds;
    // The primary client is loaded for ad links even when ads are removed, so a non-null primary_
    // does not mean ads may be shown; the ad operations test showAds_ for that.
    if (showAds_ || useAdLinks) {
        primary_ = std::make_unique<engine::PrimaryAdClient>(services_.ads);
        primary_->startSession(revmobIds);
        // Never opened: it only tells whether ad links can be had.
        primary_->createAdLink([this](const std::string& type) {
            if (type == "adNotReceived") adLinks_ = false;
        });
    }
    // showFallback uses fallback_ without a null check, so whatever leads to it must have tested
    // showAds_ first.
    if (showAds_) fallback_ = std::make_unique<engine::FallbackAdClient>(services_.ads);
}

// ----- Banner -----

void LibAds::showBanner() {
    if (!showAds_) return;
    if (usingPrimary_) {
        // The primary banner is placed by its centre. With bottomY 480 that is 480 - 25 + 2 = 457,
        // so the 50 points reach from 432 to 482; the fallback call below passes that same 432 as
        // its y.
        if (!bannerShown_) createBanner(services_.metrics.bottomY - bannerHeight / 2 + 2);
        return;
    }
    showFallback(0, services_.metrics.bottomY - bannerHeight + 2, lunarChannelId, /*skipFullscreen=*/true,
                 [] { engine::log("Ad touched"); });
}

void LibAds::createBanner(double centreY) {
    // One primary banner at a time: one still loading gives way to the new one, so two can
    // never end up stacked on the strip.
    if (banner_ != 0) primary_->releaseBanner(banner_);
    // The id is known once createBanner returns; the client reports only later.
    auto id = std::make_shared<AdId>(0);
    banner_ = primary_->createBanner([this, id](const std::string& type) { onBannerEvent(*id, type); },
                                     engine::Metrics::kContentWidth / 2, centreY, services_.metrics.totalWidth,
                                     bannerHeight);
    *id = banner_;
}

void LibAds::onBannerEvent(AdId banner, const std::string& type) {
    // Reports of a banner that has been forgotten since change nothing.
    if (banner != banner_) return;
    if (type == "adNotReceived") {
        engine::log("AD: Swapping to fallback provider");
        // The switch must be off before showBanner runs below, or that call would ask the primary
        // network again instead of the fallback.
        usingPrimary_ = false;
        banner_ = 0;
        bannerShown_ = false;
        showBanner();
    } else if (type == "adClicked") {
        primary_->releaseBanner(banner_);
        banner_ = 0;
        bannerShown_ = false;
        createBanner(services_.metrics.bottomY - bannerHeight / 2);
    } else if (type == "adDisplayed") {
        bannerShown_ = true;
    }
}

void LibAds::hideBanner() {
    if (!showAds_) return;
    if (usingPrimary_) {
        // Zeroing banner_ after the release makes onBannerEvent ignore late reports of this
        // banner, since their id no longer matches.
        if (banner_ != 0) primary_->releaseBanner(banner_);
        banner_ = 0;
        bannerShown_ = false;
    }
    // Not tied to usingPrimary_: after swapToRevmob the fallback's banner may still be up although
    // the primary network is in use again.
    if (fallback_) fallback_->hide();
}

// ----- Full-screen ads -----

void LibAds::cacheFullScreenAd() {
    // A non-zero fullScreen_ means an ad is loading, loaded or on screen, so repeated calls do not
    // start a second one.
    if (showAds_ && usingPrimary_ && !fullScreenReady_ && fullScreen_ == 0) createFullScreenAd();
}

void LibAds::createFullScreenAd() {
    auto id = std::make_shared<AdId>(0);
    fullScreen_ = primary_->createFullscreen([this, id](const std::string& type) { onFullScreenEvent(*id, type); });
    *id = fullScreen_;
}

void LibAds::onFullScreenEvent(AdId ad, const std::string& type) {
    // Reports of an ad that has been forgotten since change nothing.
    if (ad != fullScreen_) return;
    if (type == "adReceived") {
        fullScreenReady_ = true;
    } else if (type == "adNotReceived") {
        engine::log("AD: Fullscreen ad not received: swapping to fallback provider");
        // With the id forgotten and the switch off, cacheFullScreenAd does nothing until
        // swapToRevmob; then it can start a fresh load.
        fullScreen_ = 0;
        usingPrimary_ = false;
    } else if (type == "adClicked" || type == "adClosed") {
        // All state is cleared before the answer goes out, so a callback that calls
        // cacheFullScreenAd finds no ad in hand and starts loading the next one.
        Once pending = std::move(pending_);
        pending_.reset();
        fullScreen_ = 0;
        fullScreenReady_ = false;
        answer(pending, type);
    }
}

void LibAds::showFullScreenAd(Callback callback) {
    Once once = std::make_shared<Callback>(std::move(callback));
    // Timers that have fired are dropped here, which keeps the list from growing with each call.
    std::erase_if(answers_, [](const engine::TimerHandle& t) { return !t.active(); });
    answers_.push_back(
        services_.timers.after(kShowFullScreenDelayMs, [this, once] { presentFullScreenAd(once); }));
}

void LibAds::presentFullScreenAd(const Once& callback) {
    if (!showAds_) {
        answer(callback, "adNotAvailable");
        return;
    }
    if (usingPrimary_) {
        // Three cases: nothing requested yet, an ad ready to show, or one requested but not ready.
        // Only the ready case shows anything; the others answer at once instead of waiting for the
        // load.
        if (fullScreen_ == 0 && !fullScreenReady_) {
            createFullScreenAd();  // ready for a later call
            answer(callback, "adNotAvailable");
        } else if (fullScreenReady_) {
            // Readiness is used up by the attempt, but fullScreen_ keeps its id while the ad is on
            // screen: onFullScreenEvent needs it to match the click or close that answers
            // pending_.
            fullScreenReady_ = false;
            if (primary_->showFullscreen(fullScreen_)) {
                pending_ = callback;
            } else {
                fullScreen_ = 0;
                answer(callback, "adNotAvailable");
            }
        } else {
            engine::log("Fullscreen ad not available");
            answer(callback, "adNotAvailable");
        }
        return;
    }
    pending_ = callback;
    showFallback(services_.metrics.topY, 0, lunarFullscreenId, /*skipFullscreen=*/false,
                 [callback] { answer(callback, "adClicked"); });
}

void LibAds::answer(const Once& callback, const std::string& result) {
    if (!callback || !*callback) return;
    // The holder is emptied before the call, so a callback that leads back here with the same
    // holder finds nothing to run.
    Callback fn = std::move(*callback);
    *callback = nullptr;
    fn(result);
}

// ----- Fallback network, ad links, switching back -----

void LibAds::showFallback(double x, double y, const std::string& channel, bool skipFullscreen,
                          std::function<void()> onClick) {
    fallback_->show({.useWebView = false,
                     .x = x,
                     .y = y,
                     .channelId = channel,
                     .publisherId = lunarPublisherId,
                     .appVersion = std::nullopt,
                     .skipFullscreen = skipFullscreen,
                     .onClick = std::move(onClick)});
}

void LibAds::openAdLink() {
    if (primary_) primary_->openAdLink();
}

void LibAds::swapToRevmob() {
    // Only the switch changes; nothing is loaded or hidden until the next banner or full-screen
    // call.
    if (primary_) usingPrimary_ = true;
}

}  // namespace game
