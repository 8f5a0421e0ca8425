// libAds on the stand-in ad networks and a virtual clock: the banner, full-screen ads, the
// switch to the fallback network and back, ad links, and the editions.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/app/headless.hpp"
#include "engine/core/log.hpp"
#include "engine/services/fallback_ad_client.hpp"
#include "engine/services/house_ads.hpp"
#include "engine/services/primary_ad_client.hpp"
#include "engine/services/services.hpp"
#include "game/config/buildSettings.hpp"
#include "game/config/edition.hpp"
#include "game/scripts/lib_ad.hpp"

namespace {

using engine::HouseAds;
using engine::Json;
using game::LibAds;

// Both ad networks get this load time through the device profile, so the tests know when an answer
// is due on the virtual clock.
constexpr int kLoadMs = 300;
constexpr const char* kPromoted = "https://store.example/promoted";

// The two fail lists name the kinds of ad a network cannot deliver: "banner", "fullscreen" or
// "adLink". Empty lists mean that every load succeeds.
struct RigOptions {
    Json primaryFails = Json::array();
    Json fallbackFails = Json::array();
    std::string store = "google";
    std::string platform = "Android";
    int screenHeight = 1136;  // a tall phone, so bottomY (524) differs from the content's 480
};

// Puts LibAds on a headless platform with a virtual clock. The constructor only assigns the
// settings; a test calls init() itself before it asks for ads.
struct Rig {
    explicit Rig(RigOptions o = {}) : h({.device = device(o)}), edition(game::editionFor(h.platform().device())) {
        h.start(nullptr);
        engine::Platform& p = h.platform();
        ads.emplace(LibAds::Services{.ads = p.services().adEnvironment(kPromoted),
                                     .timers = p.timers(),
                                     .metrics = p.metrics()});
        // The settings go in before init(), which opens the primary session with an app id taken
        // from them.
        ads->assignSettings(game::buildSettingsFor(edition));
    }
    static engine::DeviceProfile device(const RigOptions& o) {
        engine::DeviceProfile d = engine::defaultDeviceProfile();
        d.environment = "device";
        d.platformName = o.platform;
        d.targetStore = o.store;
        // 640 pixels across 320 points is a factor of 2, so 1136 pixels are 568 points. That is 88
        // more than the content's 480, and half of it below the content gives 480 + 44 = 524.
        d.screen = {640, o.screenHeight};
        d.services = Json{{"ads",
                           {{"loadTimeMs", kLoadMs},
                            {"primary", {{"fail", o.primaryFails}}},
                            {"fallback", {{"fail", o.fallbackFails}}}}}};
        return d;
    }
    void init() { ads->init(edition.removeAds, edition.useAdLinks); }
    // The cast is there only to reach platform() from a const method; nothing is changed through
    // it.
    double bottomY() const { return const_cast<Rig*>(this)->h.platform().metrics().bottomY; }
    // Finds banners on the screen by name, whichever network they come from. One that is still
    // loading is not found here.
    std::vector<engine::SeenObject> banners() { return h.findNamed(HouseAds::kBannerName); }
    std::vector<engine::SeenObject> fullscreens() { return h.findNamed(HouseAds::kFullscreenName); }
    // Asks the primary client itself, so banners still loading are included. It needs an edition
    // that has a primary client, since the pointer is not checked.
    std::vector<engine::PrimaryAdClient::BannerState> primaryBanners() { return ads->primaryClient()->banners(); }
    // The extra 50 ms is about three frames, so the load's end is surely handled before the test
    // looks.
    void load() { h.advance(kLoadMs + 50); }
    // Collects the answers of showFullScreenAd with the virtual time each arrived.
    LibAds::Callback recorder() {
        // The callback keeps a pointer to this Rig, so the Rig must stay in place while an answer
        // can still arrive.
        return [this](const std::string& result) { answers.push_back({result, h.now()}); };
    }
    struct Answer {
        std::string result;
        int64_t atMs;
    };

    // Declaration order matters: edition is read from h, and ads, declared later, is destroyed
    // before the platform whose services it uses.
    engine::Headless h;
    game::Edition edition;
    // Optional, so that it can be built after h has started and destroyed while the clock goes on
    // running.
    std::optional<LibAds> ads;
    std::vector<Answer> answers;
};

TEST(LibAdsFullScreen, FirstAskStartsALoadAndTheNextShowsTheAdUntilClickedOrClosed) {
    struct Case {
        const char* name;
        bool click;
        const char* result;
    };
    for (const Case& c : {Case{"closed", false, "adClosed"}, Case{"clicked", true, "adClicked"}}) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.init();
        const int64_t askedAt = rig.h.now();
        rig.ads->showFullScreenAd(rig.recorder());
        EXPECT_TRUE(rig.answers.empty()) << "never within the call";
        rig.h.advance(80);  // frames of 1000/60 ms: the last one lands before 100 ms
        EXPECT_TRUE(rig.answers.empty());
        rig.h.advance(30);
        ASSERT_EQ(rig.answers.size(), 1u);
        EXPECT_EQ(rig.answers[0].result, "adNotAvailable");
        // At least, not exactly, the delay: timers fire on a frame, so the answer comes on the
        // first frame at or after it.
        EXPECT_GE(rig.answers[0].atMs - askedAt, LibAds::kShowFullScreenDelayMs);
        EXPECT_FALSE(rig.ads->fullScreenReady());

        // No separate caching call is needed here, because the ask that was turned down has
        // already started this load.
        rig.load();
        EXPECT_TRUE(rig.ads->fullScreenReady());
        EXPECT_TRUE(rig.fullscreens().empty()) << "loaded, not shown";

        rig.ads->showFullScreenAd(rig.recorder());
        rig.h.advance(120);
        ASSERT_EQ(rig.fullscreens().size(), 1u);
        EXPECT_EQ(rig.answers.size(), 1u) << "nothing until the player acts";

        if (c.click) {
            // The middle of the screen belongs to the ad itself, away from its close button, so
            // this counts as a click.
            rig.h.tap(160, 300);
            EXPECT_EQ(rig.h.platform().actions().openedUrls(), (std::vector<std::string>{kPromoted}));
        } else {
            auto close = rig.h.findNamed(HouseAds::kCloseName);
            ASSERT_EQ(close.size(), 1u);
            rig.h.tap(close[0].centre().x, close[0].centre().y);
        }
        // The clock is not advanced after the tap, so the answer must arrive while the tap is
        // handled.
        ASSERT_EQ(rig.answers.size(), 2u);
        EXPECT_EQ(rig.answers[1].result, c.result);
        EXPECT_TRUE(rig.fullscreens().empty());
        EXPECT_FALSE(rig.ads->fullScreenReady());

        // Used up: the next ask finds nothing and starts the next load.
        rig.ads->showFullScreenAd(rig.recorder());
        rig.h.advance(120);
        EXPECT_EQ(rig.answers.back().result, "adNotAvailable");
        rig.load();
        EXPECT_TRUE(rig.ads->fullScreenReady());
        // Still three answers: the load that just finished makes an ad ready but calls nobody
        // back.
        EXPECT_EQ(rig.answers.size(), 3u);
    }
}

TEST(LibAdsFullScreen, AnAdStillLoadingIsNotAvailableAndCachingTwiceLoadsOnce) {
    Rig rig;
    rig.init();
    engine::LogCapture cap;
    rig.ads->cacheFullScreenAd();
    rig.ads->cacheFullScreenAd();
    rig.ads->showFullScreenAd(rig.recorder());
    rig.h.advance(120);
    ASSERT_EQ(rig.answers.size(), 1u);
    EXPECT_EQ(rig.answers[0].result, "adNotAvailable");
    EXPECT_TRUE(cap.contains("Fullscreen ad not available"));
    rig.load();
    EXPECT_TRUE(rig.ads->fullScreenReady());
    rig.ads->cacheFullScreenAd();  // ready: nothing more to load
    rig.ads->showFullScreenAd(rig.recorder());
    rig.h.advance(120);
    // One ad, although it was asked for several times while loading and once more when ready.
    EXPECT_EQ(rig.fullscreens().size(), 1u);
}

TEST(LibAdsBanner, ShownAtTheBottomEdgeOnceAndAClickReplacesItTwoPointsHigher) {
    Rig rig;
    rig.init();
    rig.ads->showBanner();
    EXPECT_FALSE(rig.ads->bannerShown()) << "a banner still loading does not count as shown";
    rig.load();
    EXPECT_TRUE(rig.ads->bannerShown());
    auto shown = rig.banners();
    ASSERT_EQ(shown.size(), 1u);
    const engine::Metrics& m = rig.h.platform().metrics();
    // The first banner reaches 2 points below the bottom edge, to 526 on this phone; the one made
    // after a click ends exactly at 524.
    EXPECT_DOUBLE_EQ(shown[0].bounds.yMax, rig.bottomY() + 2);
    EXPECT_DOUBLE_EQ(shown[0].bounds.height(), LibAds::bannerHeight);
    EXPECT_DOUBLE_EQ(shown[0].bounds.width(), m.totalWidth);
    EXPECT_DOUBLE_EQ(shown[0].centre().x, 160);

    rig.ads->showBanner();  // the home screen entered again
    rig.load();
    // A banner already shown is kept, so entering the screen again does not stack a second one on
    // it.
    EXPECT_EQ(rig.primaryBanners().size(), 1u);

    rig.h.tap(160, rig.bottomY() - 20);
    EXPECT_FALSE(rig.ads->bannerShown());
    auto replacing = rig.primaryBanners();
    ASSERT_EQ(replacing.size(), 1u) << "released and made anew at once";
    EXPECT_DOUBLE_EQ(replacing[0].box.yMax, rig.bottomY());
    // The replacement exists in the client but appears on the screen only after its own load.
    EXPECT_TRUE(rig.banners().empty());
    rig.load();
    EXPECT_TRUE(rig.ads->bannerShown());
    ASSERT_EQ(rig.banners().size(), 1u);
    EXPECT_DOUBLE_EQ(rig.banners()[0].bounds.yMax, rig.bottomY());

    rig.ads->hideBanner();
    EXPECT_TRUE(rig.banners().empty());
    EXPECT_FALSE(rig.ads->bannerShown());
}

TEST(LibAdsBanner, ABannerStillLoadingGivesWayToTheNextOne) {
    Rig rig;
    rig.init();
    rig.ads->showBanner();
    // 100 ms is less than the 300 ms load, so the first banner is still on its way when the second
    // is asked for.
    rig.h.advance(100);
    rig.ads->showBanner();
    EXPECT_EQ(rig.primaryBanners().size(), 1u);
    rig.load();
    EXPECT_EQ(rig.banners().size(), 1u);
}

TEST(LibAdsBanner, NoPrimaryBannerSwapsToTheFallbackAtOnce) {
    Rig rig({.primaryFails = {"banner"}});
    rig.init();
    engine::LogCapture cap;
    rig.ads->showBanner();
    // This wait ends with the primary network's failure, which makes LibAds ask the fallback
    // without another showBanner call.
    rig.load();
    EXPECT_TRUE(cap.contains("AD: Swapping to fallback provider"));
    EXPECT_FALSE(rig.ads->usingPrimary());
    EXPECT_TRUE(rig.primaryBanners().empty());
    rig.load();  // the fallback network's own load
    ASSERT_TRUE(rig.ads->fallbackClient()->bannerShowing());
    EXPECT_EQ(rig.ads->fallbackClient()->lastChannel(), rig.ads->lunarChannelId);
    auto shown = rig.banners();
    ASSERT_EQ(shown.size(), 1u);
    // The fallback banner is placed by its top edge: 524 - 50 + 2 = 476 on this phone.
    EXPECT_DOUBLE_EQ(shown[0].bounds.yMin, rig.bottomY() - 50 + 2);
    EXPECT_DOUBLE_EQ(shown[0].bounds.xMin, 0);

    rig.h.tap(160, rig.bottomY() - 20);
    EXPECT_TRUE(cap.contains("Ad touched"));

    // Full-screen ads now come from the fallback network too: only a click is reported.
    rig.ads->showFullScreenAd(rig.recorder());
    // The fallback ad is not cached beforehand, so the wait covers the delay before showing, then
    // the load: 120 + 300 = 420 ms.
    rig.h.advance(120 + kLoadMs);
    ASSERT_TRUE(rig.ads->fallbackClient()->fullscreenShowing());
    EXPECT_EQ(rig.ads->fallbackClient()->lastChannel(), rig.ads->lunarFullscreenId);
    auto close = rig.h.findNamed(HouseAds::kCloseName);
    ASSERT_EQ(close.size(), 1u);
    rig.h.tap(close[0].centre().x, close[0].centre().y);
    rig.h.advance(500);
    EXPECT_TRUE(rig.answers.empty()) << "a closed fallback ad is never reported";

    rig.ads->showFullScreenAd(rig.recorder());
    rig.h.advance(120 + kLoadMs);
    rig.h.tap(160, 300);
    // The first ask never got an answer, so the only one here belongs to the second ask.
    ASSERT_EQ(rig.answers.size(), 1u);
    EXPECT_EQ(rig.answers[0].result, "adClicked");
}

TEST(LibAdsSwitching, AFailedFullScreenAdMovesToTheFallbackWhileThePrimaryBannerStays) {
    Rig rig({.primaryFails = {"fullscreen"}});
    rig.init();
    rig.ads->showBanner();
    rig.load();
    // The banner has to be up before the full-screen failure, as the test is about what the switch
    // does to it.
    ASSERT_TRUE(rig.ads->bannerShown());

    engine::LogCapture cap;
    rig.ads->cacheFullScreenAd();
    rig.load();
    EXPECT_FALSE(rig.ads->usingPrimary());
    EXPECT_TRUE(cap.contains("swapping to fallback provider"));
    rig.ads->cacheFullScreenAd();  // nothing: the primary network is not in use
    rig.load();
    EXPECT_FALSE(rig.ads->fullScreenReady());

    rig.ads->hideBanner();
    // After the switch hideBanner acts on the fallback network alone, so this banner stays both in
    // its client and on the screen.
    ASSERT_EQ(rig.primaryBanners().size(), 1u) << "hideBanner leaves primary banners alone now";
    EXPECT_EQ(rig.banners().size(), 1u);

    rig.ads->showBanner();
    rig.load();
    EXPECT_TRUE(rig.ads->fallbackClient()->bannerShowing());
    // Banners of both networks carry the same name, so this search counts them together.
    EXPECT_EQ(rig.banners().size(), 2u) << "the fallback banner is added to the primary one";

    // Back from the background: the fallback ad on screen stays, the primary banner counts
    // as shown, so showBanner adds nothing.
    rig.ads->swapToRevmob();
    EXPECT_TRUE(rig.ads->usingPrimary());
    EXPECT_TRUE(rig.ads->fallbackClient()->bannerShowing());
    rig.ads->showBanner();
    rig.load();
    EXPECT_EQ(rig.primaryBanners().size(), 1u);

    // hideBanner with the primary in use takes both away.
    rig.ads->hideBanner();
    EXPECT_TRUE(rig.banners().empty());
}

TEST(LibAdsSwitching, AfterTheSwapBackTheNextShowBannerMakesAPrimaryBanner) {
    Rig rig({.primaryFails = {"banner"}});
    rig.init();
    rig.ads->showBanner();
    // The first load ends in the primary's failure, the second brings the fallback banner.
    rig.load();
    rig.load();
    ASSERT_TRUE(rig.ads->fallbackClient()->bannerShowing());
    rig.ads->swapToRevmob();
    EXPECT_TRUE(rig.ads->fallbackClient()->bannerShowing()) << "its client keeps it up";
    rig.ads->showBanner();
    // Looked at before the clock moves, because the request is about to fail and its banner will
    // then be gone.
    EXPECT_EQ(rig.primaryBanners().size(), 1u) << "a primary banner is asked for";
    rig.load();  // fails again: back to the fallback, whose banner is replaced
    EXPECT_FALSE(rig.ads->usingPrimary());
    rig.load();
    EXPECT_EQ(rig.banners().size(), 1u);
}

TEST(LibAdsLinks, OpenAdLinkOpensOnlyALoadedLink) {
    for (bool linksFail : {false, true}) {
        SCOPED_TRACE(linksFail ? "no links" : "links");
        Rig rig({.primaryFails = linksFail ? Json{"adLink"} : Json::array()});
        rig.init();
        // Until the probing link started by init() has its answer, links are taken to be
        // available.
        EXPECT_TRUE(rig.ads->adLinksAvailable());
        rig.load();
        EXPECT_EQ(rig.ads->adLinksAvailable(), !linksFail);
        EXPECT_TRUE(rig.h.platform().actions().openedUrls().empty()) << "the probing link is never opened";

        rig.ads->openAdLink();
        rig.load();
        // With working links exactly one address is opened, the one asked for; the probe adds none
        // even though it loaded.
        EXPECT_EQ(rig.h.platform().actions().openedUrls().size(), linksFail ? 0u : 1u);
    }
}

TEST(LibAdsEditions, EachEditionLoadsTheClientsItNeeds) {
    struct Case {
        const char* store;
        bool primary, fallback, adLinks, showAds;
    };
    // Amazon has a primary client but shows no ads: the client is there for ad links. A store name
    // with no rule of its own gets the same as apple and google.
    const std::vector<Case> cases = {
        {"apple", true, true, true, true},      {"google", true, true, true, true},
        {"amazon", true, false, true, false},   {"nook", false, false, false, false},
        {"samsung", false, false, false, false}, {"none", false, false, false, false},
        {"elsewhere", true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.store);
        Rig rig({.store = c.store});
        rig.init();
        EXPECT_EQ(rig.ads->primaryClient() != nullptr, c.primary);
        EXPECT_EQ(rig.ads->fallbackClient() != nullptr, c.fallback);
        EXPECT_EQ(rig.ads->showAds(), c.showAds);
        rig.load();
        EXPECT_EQ(rig.ads->adLinksAvailable(), c.adLinks);

        rig.ads->showBanner();
        rig.ads->showFullScreenAd(rig.recorder());
        rig.ads->openAdLink();
        // The 350 ms cover the full-screen timer as well as the loads, so one wait is enough for
        // all three requests.
        rig.load();
        EXPECT_EQ(rig.banners().empty(), !c.showAds);
        ASSERT_EQ(rig.answers.size(), 1u);
        // The same in every edition: without ads there is nothing to show, and with ads the first
        // ask only starts a load.
        EXPECT_EQ(rig.answers[0].result, "adNotAvailable");
        // Also called in editions that have neither client, where it must do nothing.
        rig.ads->hideBanner();
        EXPECT_TRUE(rig.banners().empty());
    }
}

TEST(LibAdsEditions, TheSessionUsesThePlatformsAppIdAndAmazonItsOwn) {
    struct Case {
        const char* platform;
        const char* store;
        std::string appId;
    };
    const game::BuildSettings google = game::buildSettingsFor(game::editionFor("device", "Android", "google", "1"));
    const game::BuildSettings amazon = game::buildSettingsFor(game::editionFor("device", "Android", "amazon", "1"));
    // If both ids were equal, the cases below would pass whichever one was used.
    ASSERT_NE(google.primaryAndroidAppId, amazon.primaryAndroidAppId);
    // The iPhone case takes the iOS id from the google settings, so that id is expected not to
    // depend on which of the two stores the settings were made for.
    for (const Case& c : {Case{"Android", "google", google.primaryAndroidAppId},
                          Case{"Android", "amazon", amazon.primaryAndroidAppId},
                          Case{"iPhone OS", "apple", google.primaryIosAppId}}) {
        SCOPED_TRACE(c.store);
        Rig rig({.store = c.store, .platform = c.platform});
        rig.init();
        ASSERT_NE(rig.ads->primaryClient(), nullptr);
        EXPECT_EQ(rig.ads->primaryClient()->sessionAppId(), c.appId);
    }
}

TEST(LibAdsEditions, WithoutAdsTheFullScreenAnswerStillWaitsForItsTimer) {
    Rig rig({.store = "nook"});
    rig.init();
    rig.ads->showFullScreenAd(rig.recorder());
    rig.h.advance(80);  // frames of 1000/60 ms: the last one lands before 100 ms
    EXPECT_TRUE(rig.answers.empty());
    rig.h.advance(30);
    ASSERT_EQ(rig.answers.size(), 1u);
    EXPECT_EQ(rig.answers[0].result, "adNotAvailable");
}

TEST(LibAds, GoingAwayTakesItsAdsOffTheScreenAndDropsPendingAnswers) {
    Rig rig;
    rig.init();
    rig.ads->showBanner();
    rig.ads->cacheFullScreenAd();
    rig.load();
    rig.ads->showFullScreenAd(rig.recorder());
    rig.h.advance(120);
    ASSERT_EQ(rig.fullscreens().size(), 1u);
    // This ask is left waiting on its timer, so the reset below happens with one ad open and one
    // answer pending.
    rig.ads->showFullScreenAd(rig.recorder());
    rig.ads.reset();
    // Runs well past the 100 ms timer. A callback still registered would add an answer here or
    // reach the destroyed object.
    rig.h.advance(500);
    EXPECT_TRUE(rig.banners().empty());
    EXPECT_TRUE(rig.fullscreens().empty());
    // The ad taken down by the reset reports no "adClosed" either, so both asks stay unanswered.
    EXPECT_TRUE(rig.answers.empty());
}

}  // namespace
