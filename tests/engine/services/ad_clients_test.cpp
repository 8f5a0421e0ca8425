// The stand-in ad network clients on a headless platform: what they report, when, and what
// a player sees and can tap; failures scripted from the device profile.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/headless.hpp"
#include "engine/core/log.hpp"
#include "engine/display/group.hpp"
#include "engine/display/image.hpp"
#include "engine/services/fallback_ad_client.hpp"
#include "engine/services/primary_ad_client.hpp"
#include "engine/services/services.hpp"

namespace {

using engine::FallbackAdClient;
using engine::Headless;
using engine::HouseAds;
using engine::Json;
using engine::PrimaryAdClient;

// Passed into every client through Rig::env(), so the tests can compare it with the addresses the
// platform was asked to open.
constexpr const char* kPromoted = "https://store.example/promoted";

// Starts from the default profile and overrides the screen, platform name, environment and
// services. Height comes before width in the parameters, the reverse of d.screen, so a test can
// change the height alone. The platform name also decides which id startSession picks.
engine::DeviceProfile profileWith(Json services, int screenHeight = 960, int screenWidth = 640) {
    engine::DeviceProfile d = engine::defaultDeviceProfile();
    d.screen = {screenWidth, screenHeight};
    d.platformName = "Android";
    d.environment = "device";
    d.services = std::move(services);
    return d;
}

// A headless platform with the stand-ins' load time known.
struct Rig {
    // The JSON given here is nested under "ads", so a test writes just the ad settings, such as
    // {"primary": {"fail": [...]}}. The platform is started in the body, before any client is made
    // from env().
    explicit Rig(Json ads = Json::object(), int screenHeight = 960, int screenWidth = 640)
        : h({.device = profileWith(Json{{"ads", withLoadTime(std::move(ads))}}, screenHeight, screenWidth)}) {
        h.start(nullptr);
    }
    // Fills in 300 ms only where the test gave no load time. The waits below depend on it: 250 ms
    // is still loading, while 350 or 400 ms is past the load.
    static Json withLoadTime(Json ads) {
        if (!ads.contains("loadTimeMs")) ads["loadTimeMs"] = 300;
        return ads;
    }
    // The environment comes from this Rig's platform, so the Rig has to outlive the client. The
    // tests declare it first, which makes the client go first at the end of the scope.
    engine::AdEnvironment env() { return h.platform().services().adEnvironment(kPromoted); }
    std::vector<engine::SeenObject> named(const char* name) { return h.findNamed(name); }
    const std::vector<std::string>& opened() { return h.platform().actions().openedUrls(); }
    Headless h;
};

// Keeps event names in the order they arrive. The callback from listener() captures this object's
// address, so a Recorder must stay where it is while a client can still report to it.
struct Recorder {
    PrimaryAdClient::Listener listener() {
        return [this](const std::string& type) { events.push_back(type); };
    }
    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

TEST(PrimaryAdClient, BannerLoadsThenShowsWhereAskedAndReportsAClick) {
    Rig rig;
    PrimaryAdClient client(rig.env());
    // The profile's platform name is "Android", so the first pair supplies the session's id and
    // the iPhone one is passed over.
    client.startSession({{"Android", "09001f54592998e3e93aaee4"}, {"iPhone OS", "dedffe17648213e2cbf5a317"}});
    EXPECT_EQ(client.sessionAppId(), "09001f54592998e3e93aaee4");

    Recorder rec;
    client.createBanner(rec.listener(), 160, 455, 320, 50);
    EXPECT_TRUE(rec.events.empty());  // never from inside the call
    // 250 of the 300 ms have gone: there must be no event and nothing on the stage yet.
    rig.h.advance(250);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_TRUE(rig.named(HouseAds::kBannerName).empty());
    // Now 350 ms in all, past the load time. A banner puts itself up once loaded, so both events
    // come in the same advance with no call to show it.
    rig.h.advance(100);
    EXPECT_EQ(rec.events, (Events{"adReceived", "adDisplayed"}));

    auto banners = rig.named(HouseAds::kBannerName);
    ASSERT_EQ(banners.size(), 1u);
    // The position given is the centre: 455 with height 50 spans 430 to 480, and 160 with width
    // 320 starts at 0.
    EXPECT_DOUBLE_EQ(banners[0].bounds.yMin, 430);
    EXPECT_DOUBLE_EQ(banners[0].bounds.yMax, 480);
    EXPECT_DOUBLE_EQ(banners[0].bounds.xMin, 0);
    auto* banner = dynamic_cast<engine::Group*>(banners[0].object);
    ASSERT_NE(banner, nullptr);
    // The art is the second child, above the fill. Checking the count first turns a differently
    // built banner into a null pointer and a failed assertion instead of a read past the children.
    auto* image = banner->numChildren() == 2 ? dynamic_cast<engine::Image*>(banner->child(1)) : nullptr;
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->loaded()) << "the house banner must be in the build's asset tree";

    // This is the banner's centre. One tap has to give both the click event and exactly one opened
    // address.
    rig.h.tap(160, 455);
    EXPECT_EQ(rec.events.back(), "adClicked");
    EXPECT_EQ(rig.opened(), (Events{kPromoted}));
}

TEST(PrimaryAdClient, OnAWiderStripTheArtKeepsItsShapeAndTheWholeStripTakesTaps) {
    Rig rig(Json::object(), 1024, 768);  // a tablet: the visible screen is wider than the content
    const engine::Metrics& m = rig.h.platform().metrics();
    // More than 20 units of extra width leaves over 10 on each side of the centred art, so the tap
    // 5 units in from the right edge cannot land on the art itself.
    ASSERT_GT(m.totalWidth, HouseAds::kBannerWidth + 20);
    PrimaryAdClient client(rig.env());
    client.startSession({});
    Recorder rec;
    // Half of the height 50 is 25, so this centre puts the strip's lower edge on the bottom of the
    // visible screen.
    client.createBanner(rec.listener(), 160, m.bottomY - 25, m.totalWidth, 50);
    rig.h.advance(400);
    auto banners = rig.named(HouseAds::kBannerName);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_DOUBLE_EQ(banners[0].bounds.width(), m.totalWidth);
    auto* banner = dynamic_cast<engine::Group*>(banners[0].object);
    ASSERT_NE(banner, nullptr);
    ASSERT_EQ(banner->numChildren(), 2u);
    // The group's bounds cover the whole strip, so the art is measured on its own. It must keep
    // the house banner's size and stay centred on 160 instead of stretching to totalWidth.
    const engine::Bounds art = banner->child(1)->contentBounds();
    EXPECT_DOUBLE_EQ(art.width(), HouseAds::kBannerWidth);
    EXPECT_DOUBLE_EQ(art.height(), HouseAds::kBannerHeight);
    EXPECT_DOUBLE_EQ((art.xMin + art.xMax) / 2, 160);
    rig.h.tap(m.rightX - 5, m.bottomY - 25);  // the fill beside the art
    // Checked first because back() on an empty vector is undefined.
    ASSERT_FALSE(rec.events.empty());
    EXPECT_EQ(rec.events.back(), "adClicked");
}

TEST(PrimaryAdClient, ReleasedBannersReportNothingMoreAndLeaveTheScreen) {
    Rig rig;
    PrimaryAdClient client(rig.env());
    client.startSession({});
    Recorder loading, shown;
    auto a = client.createBanner(loading.listener(), 160, 455, 320, 50);
    // Released while still loading. The load must be dropped with it, or the advance past 300 ms
    // would report to the first recorder.
    client.releaseBanner(a);
    rig.h.advance(400);
    EXPECT_TRUE(loading.events.empty());

    // The second banner is released after it has appeared. No frame runs between the release and
    // the checks, so it has to leave the stage within the call.
    auto b = client.createBanner(shown.listener(), 160, 455, 320, 50);
    rig.h.advance(400);
    ASSERT_EQ(rig.named(HouseAds::kBannerName).size(), 1u);
    client.releaseBanner(b);
    EXPECT_TRUE(rig.named(HouseAds::kBannerName).empty());
    EXPECT_TRUE(client.banners().empty());
}

TEST(PrimaryAdClient, TheProfileMakesEachKindFail) {
    // Each name in the list makes that kind answer adNotReceived instead of adReceived.
    Rig rig(Json{{"primary", {{"fail", {"banner", "fullscreen", "adLink"}}}}});
    PrimaryAdClient client(rig.env());
    client.startSession({});
    Recorder banner, full, link;
    client.createBanner(banner.listener(), 160, 455, 320, 50);
    auto f = client.createFullscreen(full.listener());
    client.createAdLink(link.listener());
    // Asked while the link is still loading. When the load fails the waiting request must lapse
    // too, so nothing is opened and the count of opened links stays 0.
    client.openAdLink();
    rig.h.advance(400);
    EXPECT_EQ(banner.events, (Events{"adNotReceived"}));
    EXPECT_EQ(full.events, (Events{"adNotReceived"}));
    EXPECT_EQ(link.events, (Events{"adNotReceived"}));
    EXPECT_TRUE(rig.named(HouseAds::kBannerName).empty());
    // The failed ad's id is still a valid argument, but there is nothing to show, so the call
    // answers false.
    EXPECT_FALSE(client.showFullscreen(f));
    EXPECT_TRUE(rig.opened().empty());
    EXPECT_EQ(client.adLinksOpened(), 0);
}

TEST(PrimaryAdClient, FullscreenAdLoadsHiddenShowsOnAskAndIsClosedOrClicked) {
    struct Case {
        const char* name;
        bool clickTheAd;
        const char* last;
        size_t opened;
    };
    // Both endings run the same steps on a new Rig, so the event and address counts start from
    // zero each time.
    for (const Case& c : {Case{"closed", false, "adClosed", 0}, Case{"clicked", true, "adClicked", 1}}) {
        SCOPED_TRACE(c.name);
        Rig rig;
        PrimaryAdClient client(rig.env());
        client.startSession({});
        Recorder rec;
        auto id = client.createFullscreen(rec.listener());
        // An early ask is refused and not remembered: after the load the ad is still off the
        // stage, and a second ask is what shows it.
        EXPECT_FALSE(client.showFullscreen(id)) << "still loading";
        rig.h.advance(400);
        EXPECT_EQ(rec.events, (Events{"adReceived"}));
        EXPECT_TRUE(rig.named(HouseAds::kFullscreenName).empty()) << "loaded without being shown";

        ASSERT_TRUE(client.showFullscreen(id));
        EXPECT_FALSE(client.showFullscreen(id)) << "shown once";
        // A successful show adds no event from inside the call. adDisplayed follows with the next
        // frame, so the count is still 1 here.
        EXPECT_EQ(rec.events.size(), 1u);
        rig.h.frame();
        EXPECT_EQ(rec.events, (Events{"adReceived", "adDisplayed"}));
        EXPECT_TRUE(client.fullscreenShowing());

        if (c.clickTheAd) {
            // A point on the ad away from its close button, so it counts as a click and opens the
            // promoted address.
            rig.h.tap(160, 300);
        } else {
            auto close = rig.named(HouseAds::kCloseName);
            ASSERT_EQ(close.size(), 1u);
            rig.h.tap(close[0].centre().x, close[0].centre().y);
        }
        EXPECT_EQ(rec.events.back(), c.last);
        // Received, displayed and one ending make three. A click also takes the ad down, but no
        // adClosed follows adClicked.
        EXPECT_EQ(rec.events.size(), 3u);
        EXPECT_EQ(rig.opened().size(), c.opened);
        EXPECT_FALSE(client.fullscreenShowing());
        // An id is good for one showing; after a close or a click, another ad has to be created.
        EXPECT_FALSE(client.showFullscreen(id)) << "used up";
    }
}

TEST(PrimaryAdClient, AFullscreenAdCoversTheScreenAndKeepsTouchesFromWhatIsBeneath) {
    Rig rig(Json::object(), 1136);  // a tall phone: margins above and below the content
    int beneath = 0;
    auto* under = rig.h.platform().stage().root().add<engine::Image>(rig.h.platform().resources(),
                                                                     HouseAds::kBannerImage, 320, 480);
    under->x = 160;
    under->y = 240;
    // The comma expression counts the tap and then returns true to mark it handled.
    under->onTap([&](const engine::TapEvent&) { return ++beneath, true; });
    PrimaryAdClient client(rig.env());
    client.startSession({});
    Recorder rec;
    auto id = client.createFullscreen(rec.listener());
    rig.h.advance(400);
    ASSERT_TRUE(client.showFullscreen(id));
    rig.h.frame();
    const engine::Metrics& m = rig.h.platform().metrics();
    // The margin must be more than 10 units deep, so that topY + 5 is still above y = 0, where the
    // content begins.
    ASSERT_LT(m.topY, -10);
    rig.h.tap(160, m.topY + 5);  // the margin above the ad
    EXPECT_EQ(beneath, 0);
    // The two events are adReceived and adDisplayed, so the tap in the margin added none.
    EXPECT_EQ(rec.events.size(), 2u);  // neither closed nor clicked
}

TEST(PrimaryAdClient, OpenAdLinkOpensThePromotedGameOnceALinkHasLoaded) {
    Rig rig;
    PrimaryAdClient client(rig.env());
    client.startSession({});
    // No link was created beforehand. Unlike an early showFullscreen, this request is kept: it
    // leads to a load and is carried out once the link is there, so the address opens within the
    // 400 ms and the count becomes 1.
    client.openAdLink();
    EXPECT_TRUE(rig.opened().empty());
    rig.h.advance(400);
    EXPECT_EQ(rig.opened(), (Events{kPromoted}));
    EXPECT_EQ(client.adLinksOpened(), 1);
}

TEST(PrimaryAdClient, NothingIsServedBeforeTheSessionAndNothingFiresAfterTheClientGoes) {
    Rig rig;
    // Declared outside the block so that they outlive the client and could still record an event
    // that came after it was gone.
    Recorder early, late;
    {
        PrimaryAdClient client(rig.env());
        // Without a session the banner is answered with adNotReceived. Starting the session later
        // does not revive it, which is why the first recorder ends with that single event.
        client.createBanner(early.listener(), 160, 455, 320, 50);
        rig.h.advance(400);
        client.startSession({});
        // Both ads are still loading when the block ends. Destroying the client has to cancel
        // their loads, as a callback left behind would run on a dead object.
        client.createBanner(late.listener(), 160, 455, 320, 50);
        client.createFullscreen(late.listener());
    }
    rig.h.advance(400);
    EXPECT_EQ(early.events, (Events{"adNotReceived"}));
    EXPECT_TRUE(late.events.empty());
    EXPECT_TRUE(rig.named(HouseAds::kBannerName).empty());
}

TEST(FallbackAdClient, ShowsABannerAtItsTopLeftAndAFullscreenAnswerOverIt) {
    Rig rig;
    FallbackAdClient client(rig.env());
    int bannerClicks = 0, fullClicks = 0;
    // Here x and y are the top left corner, not the centre as in the primary client: y = 432
    // becomes yMin. With skipFullscreen left out, this request is answered by a banner.
    client.show({.x = 0, .y = 432, .channelId = "WZVFBUKTGK26860590381", .publisherId = "233837",
                 .onClick = [&] { ++bannerClicks; }});
    rig.h.advance(400);
    ASSERT_TRUE(client.bannerShowing());
    auto banner = rig.named(HouseAds::kBannerName);
    ASSERT_EQ(banner.size(), 1u);
    EXPECT_DOUBLE_EQ(banner[0].bounds.yMin, 432);
    EXPECT_DOUBLE_EQ(banner[0].bounds.xMin, 0);

    rig.h.tap(160, 450);
    EXPECT_EQ(bannerClicks, 1);
    EXPECT_TRUE(client.bannerShowing()) << "the client keeps its banner";

    // x = topY, y = 0 as the game passes them: a full-screen answer covers the screen anyway.
    client.show({.x = -44, .y = 0, .channelId = "JKLOKVDJYY1628156456254", .publisherId = "233837",
                 .skipFullscreen = false, .onClick = [&] { ++fullClicks; }});
    rig.h.advance(400);
    // The full-screen answer comes on top of the banner and does not replace it; once it is closed
    // the banner is still showing.
    ASSERT_TRUE(client.fullscreenShowing());
    auto full = rig.named(HouseAds::kFullscreenName);
    ASSERT_EQ(full.size(), 1u);

    auto close = rig.named(HouseAds::kCloseName);
    ASSERT_EQ(close.size(), 1u);
    rig.h.tap(close[0].centre().x, close[0].centre().y);
    EXPECT_FALSE(client.fullscreenShowing());
    EXPECT_EQ(fullClicks, 0) << "a close is not reported";
    EXPECT_TRUE(client.bannerShowing());

    // Asked again because the close used up the previous answer. This time the tap lands on the
    // ad, so onClick runs and the ad goes away by itself.
    client.show({.channelId = "JKLOKVDJYY1628156456254", .publisherId = "233837", .skipFullscreen = false,
                 .onClick = [&] { ++fullClicks; }});
    rig.h.advance(400);
    rig.h.tap(160, 300);
    EXPECT_EQ(fullClicks, 1);
    EXPECT_FALSE(client.fullscreenShowing());
    // One address from the banner tap and one from the full-screen click; the close opened
    // nothing.
    EXPECT_EQ(rig.opened().size(), 2u);

    client.hide();
    EXPECT_FALSE(client.bannerShowing());
}

TEST(FallbackAdClient, HideStopsALoadAndTheProfileOrMissingIdsShowNothing) {
    // Each client reads its own section, so the failure is listed under "fallback" here.
    Rig failing(Json{{"fallback", {{"fail", {"banner"}}}}});
    FallbackAdClient f(failing.env());
    f.show({.channelId = "WZVFBUKTGK26860590381", .publisherId = "233837"});
    failing.h.advance(400);
    EXPECT_FALSE(f.bannerShowing());

    Rig rig;
    FallbackAdClient client(rig.env());
    client.show({.channelId = "WZVFBUKTGK26860590381", .publisherId = "233837"});
    // Hidden while loading. Waiting past the load time shows that the banner does not turn up
    // afterwards.
    client.hide();
    rig.h.advance(400);
    EXPECT_FALSE(client.bannerShowing());
    client.show({.channelId = "", .publisherId = "233837"});
    rig.h.advance(400);
    EXPECT_FALSE(client.bannerShowing());
}

TEST(HouseAds, UnknownProfileSettingsAreLoggedNotSilentlyIgnored) {
    // Set up before the Rig and the two HouseAds, so it catches whatever they log while reading
    // the settings.
    engine::LogCapture cap;
    // Three different mistakes: "banners" is not a kind, "adLink" is a kind the primary client
    // knows but the fallback does not, and "speed" is no setting at the ads level.
    Rig rig(Json{{"primary", {{"fail", {"banners"}}}}, {"fallback", {{"fail", {"adLink"}}}}, {"speed", 3}});
    HouseAds primary(rig.env(), "primary");
    HouseAds fallback(rig.env(), "fallback");
    // The unknown word is dropped instead of being matched loosely to banner, so banners are still
    // delivered.
    EXPECT_TRUE(primary.delivers(engine::AdKind::banner));
    EXPECT_TRUE(cap.contains("services.ads.primary.fail: \"banners\""));
    EXPECT_TRUE(cap.contains("services.ads.fallback.fail: \"adLink\""));
    EXPECT_TRUE(cap.contains("services.ads.speed"));
    // The bad entries beside it leave the good setting in force: Rig's 300 ms is still read.
    EXPECT_EQ(primary.loadTimeMs(), 300);
}

}  // namespace
