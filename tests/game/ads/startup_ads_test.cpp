// The ad module as start-up configures it on the whole game: the clients each edition loads,
// the settings handed over, and the switch back to the primary network on every resume.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/services/fallback_ad_client.hpp"
#include "engine/services/primary_ad_client.hpp"
#include "game/game.hpp"
#include "game/scripts/lib_ad.hpp"
#include "tests/fixtures/game_rig.hpp"

namespace {

using engine::Json;
using fixtures::GameRig;
using fixtures::GameRigOptions;

// Boots a whole game on a chosen device profile and inspects the ad module that start-up built.
// The profile comes from deviceFor: an empty store keeps the simulator, a named one makes it an
// Android device of that store, and the services JSON scripts how the ad networks behave. Each
// test then starts the rig and runs it to the configured phase before using libAds(), which is
// still null right after start().
engine::DeviceProfile deviceFor(const std::string& store, Json services = Json::object()) {
    engine::DeviceProfile d = GameRigOptions::englishSimulator();
    if (!store.empty()) {
        d.environment = "device";
        d.platformName = "Android";
        d.targetStore = store;
    }
    d.services = std::move(services);
    return d;
}

// Returns false if the phase is not reached within the limit, so callers assert on it before they
// dereference libAds().
bool configured(GameRig& rig) {
    return rig.runUntil([&] { return rig.game().phase() == game::Game::Phase::configured; }, 3000);
}

TEST(StartupAds, TheAdModuleExistsFromPhaseBWithTheEditionsClients) {
    struct Case {
        const char* store;
        bool primary, fallback;
    };
    // The google and simulator rows have both networks, amazon has no fallback, and the last three
    // have neither client, yet the module itself must still exist there.
    for (const Case& c : {Case{"", true, true}, Case{"google", true, true}, Case{"amazon", true, false},
                          Case{"nook", false, false}, Case{"samsung", false, false}, Case{"none", false, false}}) {
        SCOPED_TRACE(*c.store ? c.store : "simulator");
        GameRig rig({.device = deviceFor(c.store)});
        rig.start();
        EXPECT_EQ(rig.game().libAds(), nullptr) << "not before phase B";
        ASSERT_TRUE(configured(rig));
        game::LibAds* ads = rig.game().libAds();
        ASSERT_NE(ads, nullptr);
        EXPECT_EQ(ads->primaryClient() != nullptr, c.primary);
        EXPECT_EQ(ads->fallbackClient() != nullptr, c.fallback);
        EXPECT_EQ(ads->showAds(), !rig.game().edition().removeAds);
        EXPECT_EQ(ads->lunarChannelId, rig.buildSettings().fallbackChannelId);
        EXPECT_EQ(ads->lunarPublisherId, rig.buildSettings().fallbackPublisherId);
        EXPECT_EQ(ads->revmobIds.at("Android"), rig.buildSettings().primaryAndroidAppId);
        EXPECT_EQ(ads->revmobIds.at("iPhone OS"), rig.buildSettings().primaryIosAppId);
    }
}

TEST(StartupAds, EveryResumeSwitchesBackToThePrimaryNetwork) {
    // Only banners of the primary network are made to fail, so showBanner() pushes the module onto
    // the fallback. The google edition is used because it has both clients.
    GameRig rig({.device = deviceFor("google", Json{{"ads", {{"primary", {{"fail", {"banner"}}}}}}})});
    rig.start();
    ASSERT_TRUE(configured(rig));
    game::LibAds& ads = *rig.game().libAds();
    ads.showBanner();
    ASSERT_TRUE(rig.runUntil([&] { return !ads.usingPrimary(); }, 2000));
    rig.headless().suspend();
    rig.headless().resume();
    EXPECT_TRUE(ads.usingPrimary());
}

TEST(StartupAds, AClickOnTheHouseAdOpensThePromotedGame) {
    GameRig rig({.device = deviceFor("google")});
    rig.start();
    ASSERT_TRUE(configured(rig));
    game::LibAds& ads = *rig.game().libAds();
    ads.showBanner();
    ASSERT_TRUE(rig.runUntil([&] { return ads.bannerShown(); }, 2000));
    // Measured up from the bottom edge, so the tap lands on the banner whatever the screen height.
    rig.headless().tap(160, rig.platform().metrics().bottomY - 20);
    EXPECT_EQ(rig.platform().actions().openedUrls(), (std::vector<std::string>{rig.buildSettings().promotedGameUrl}));
}

}  // namespace
