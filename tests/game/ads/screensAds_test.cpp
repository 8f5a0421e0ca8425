// The screens' use of the ad module on the whole game: the summary's full-screen ad when the
// profile asks for one ("showAd"), and the bonus screen's install offer opening the ad link.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/app/platform.hpp"
#include "engine/services/fallback_ad_client.hpp"
#include "engine/services/house_ads.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/screens/bonusScreen.hpp"
#include "game/screens/gameSummaryScreen.hpp"
#include "game/screens/screen.hpp"
#include "game/scripts/lib_ad.hpp"
#include "game/scripts/utcTime.hpp"
#include "tests/fixtures/economy_rig.hpp"

namespace {

using engine::HouseAds;
using engine::Json;
using fixtures::EconomyRig;

engine::DeviceProfile deviceWith(Json ads) {
    engine::DeviceProfile d = fixtures::GameRigOptions::englishSimulator();
    d.services = Json{{"ads", std::move(ads)}};
    return d;
}

// Plays a lost round's summary to its button and presses it with the profile's next answer
// being "showAd"; answers the time of the press.
int64_t pressWithAnAdDue(EconomyRig& r) {
    r.profile().highScore = 99'000'000;  // no new-high-score overlay
    EXPECT_FALSE(r.profile().getPester());
    EXPECT_FALSE(r.profile().getPester());  // the third ask is the ad
    const int64_t t0 = r.enterSummary({.finalScore = 5, .timeRemaining = 0, .bingoCard = &r.card(0), .level = 1});
    r.advanceTo(t0 + 4000);
    EXPECT_TRUE(r.tapText("CONTINUE"));
    return r.now();
}

size_t fullscreenAds(EconomyRig& r) { return r.headless().findNamed(HouseAds::kFullscreenName).size(); }

TEST(SummaryAd, AClickOnTheAdOpensThePromotedGameAndLeadsOn) {
    // Closing the ad, and the fallback ad that never reports a close, are the summary's own
    // tests (tests/game/economy); here the click, on either network.
    for (bool fallback : {false, true}) {
        SCOPED_TRACE(fallback ? "fallback network" : "primary network");
        EconomyRig r(deviceWith(fallback ? Json{{"primary", {{"fail", {"fullscreen"}}}}} : Json::object()));
        pressWithAnAdDue(r);
        ASSERT_EQ(r.game().libAds()->usingPrimary(), !fallback);
        ASSERT_TRUE(r.rig().runUntil([&] { return fullscreenAds(r) == 1; }, 1000));
        r.advance(2000);
        EXPECT_EQ(r.scenes().currentName(), game::GameSummaryScreen::kName) << "waits for the player";
        r.headless().tap(160, 300);
        const int64_t clicked = r.now();
        EXPECT_EQ(r.platform().actions().openedUrls(),
                  (std::vector<std::string>{r.rig().buildSettings().promotedGameUrl}));
        EXPECT_EQ(fullscreenAds(r), 0u);
        ASSERT_TRUE(r.runUntilScene("homeScreen", 1000));
        EXPECT_NEAR(static_cast<double>(r.now() - clicked), 550, 40);
    }
}

TEST(SummaryAd, AnAdNotReadyLetsTheScreenLeaveAtOnce) {
    EconomyRig r(deviceWith(Json{{"loadTimeMs", 20000}}));
    const int64_t pressed = pressWithAnAdDue(r);
    ASSERT_TRUE(r.runUntilScene("homeScreen", 1500));
    EXPECT_NEAR(static_cast<double>(r.now() - pressed), 100 + 550, 40);
    EXPECT_EQ(fullscreenAds(r), 0u);
}

TEST(SummaryAd, TheSummaryCachesAFullScreenAdOnlyWhileAdsAreShown) {
    for (bool adsRemoved : {false, true}) {
        SCOPED_TRACE(adsRemoved ? "ads removed" : "ads shown");
        EconomyRig r;
        r.profile().adsRemoved = adsRemoved;
        r.enterSummary({.finalScore = 5, .timeRemaining = 0, .bingoCard = &r.card(0), .level = 1});
        r.advance(600);
        EXPECT_EQ(r.game().libAds()->fullScreenReady(), !adsRemoved);
    }
}

// A stand-in offers overlay that takes the install offer and closes.
class TakesInstall : public game::Screen {
public:
    explicit TakesInstall(game::Game& g) : Screen(g) {}

protected:
    void entered() override {
        scenes().setFlag("installAppForCoins", true);
        scenes().hideOverlay();
    }
};

TEST(BonusInstallOffer, OpensTheAdLinkAndRecordsWhen) {
    EconomyRig r;
    r.scenes().registerScene("buyCoinsPopup", [&r] { return std::make_unique<TakesInstall>(r.game()); });
    r.profile().numCoins = 0;
    r.enterBonus(1, 0);
    r.advance(600);
    const auto shop = r.headless().findNamed("shopButton");
    ASSERT_EQ(shop.size(), 1u);
    EXPECT_EQ(r.profile().installedTime, 0);
    r.headless().tap(shop[0].centre().x, shop[0].centre().y);
    r.advance(50);
    EXPECT_EQ(r.profile().installedTime, r.game().utcTime().getLocalTime());
    r.advance(500);
    EXPECT_EQ(r.platform().actions().openedUrls(),
              (std::vector<std::string>{r.rig().buildSettings().promotedGameUrl}));
}

}  // namespace
