// What the game does with the player's answer to the rate-or-like request, in the whole game
// on the headless runner: the rating popup and its coins, the flags read in their order and
// cleared, and the liked page opened in the system browser.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/platform.hpp"
#include "engine/core/log.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/popups/rateOrLike.hpp"
#include "game/scripts/likeCheck.hpp"
#include "tests/fixtures/game_rig.hpp"

using game::RateOrLike;

namespace {

// Runs the whole game on a simulated device, sets the request's scene flags by hand, and checks
// what RateOrLike::carryOut pays, shows, opens and clears. Each case builds its own RewardRig, so
// coins, flags and recorded platform actions start fresh. Flags are set once the rig has reached
// the home screen, then carryOut runs once. It answers the name of the flag it acted on, or
// nullopt when there was none.
fixtures::GameRigOptions withRatingPopup(bool available) {
    fixtures::GameRigOptions options;
    options.device.capabilities.ratingPopupAvailable = available;
    options.device.targetStore = "google";
    return options;
}

struct RewardRig {
    explicit RewardRig(fixtures::GameRigOptions options = {}) : rig(std::move(options)) {
        rig.start();
        // A constructor cannot hold a fatal ASSERT, so a failure here is recorded and the test
        // goes on.
        EXPECT_TRUE(rig.runUntilScene("homeScreen", 5000));
        // With a purse of 10, an unchanged 10 means nothing was paid and 110 means the 100 coins
        // came.
        profile().numCoins = 10;
    }
    game::PlayerDetails& profile() { return *rig.game().playerDetails(); }
    engine::SceneManager& scenes() { return rig.platform().scenes(); }
    std::optional<std::string> carryOut() { return RateOrLike::carryOut(rig.game()); }

    fixtures::GameRig rig;
};

TEST(RateOrLikeRewards, DecliningGivesNothing) {
    RewardRig r(withRatingPopup(true));
    EXPECT_EQ(r.carryOut(), std::nullopt);
    EXPECT_EQ(r.profile().numCoins, 10);
    EXPECT_TRUE(r.rig.platform().actions().ratingPopups().empty());
    EXPECT_TRUE(r.rig.platform().actions().openedUrls().empty());
}

TEST(RateOrLikeRewards, RatingPaysOnlyWhenTheRatingPopupWasShown) {
    {
        SCOPED_TRACE("no rating popup on this device");
        RewardRig r(withRatingPopup(false));
        // Has to exist before carryOut runs, or the message looked for below would go by uncaught.
        engine::LogCapture log;
        r.scenes().setFlag(RateOrLike::kRatedGame, true);
        EXPECT_EQ(r.carryOut(), "ratedGame");
        EXPECT_EQ(r.profile().numCoins, 10);
        EXPECT_FALSE(r.profile().hasRated);
        EXPECT_TRUE(log.contains("Could not show popup"));
        // The flag goes even though nothing was shown or paid, so the same acceptance is not acted
        // on twice.
        EXPECT_FALSE(r.scenes().flag(RateOrLike::kRatedGame));
    }
    {
        SCOPED_TRACE("with the popup");
        RewardRig r(withRatingPopup(true));
        r.scenes().setFlag(RateOrLike::kRatedGame, true);
        EXPECT_EQ(r.carryOut(), "ratedGame");
        EXPECT_EQ(r.profile().numCoins, 110);
        EXPECT_TRUE(r.profile().hasRated);
        ASSERT_EQ(r.rig.platform().actions().ratingPopups().size(), 1u);
        // The only store in the list is the targetStore that withRatingPopup gave the device.
        EXPECT_EQ(r.rig.platform().actions().ratingPopups()[0].supportedAndroidStores,
                  std::vector<std::string>{"google"});
    }
}

TEST(RateOrLikeRewards, FlagsAreReadInTheirOrderAndAllCleared) {
    const struct {
        // Set in the reverse of the order they are read in, so the winner cannot come from the
        // order of setting.
        std::vector<const char*> set;
        const char* acted;
    } cases[] = {
        {{"likedUs", "likedGame", "ratedGame"}, "ratedGame"},
        {{"likedUs", "likedGame"}, "likedGame"},
        {{"likedUs"}, "likedUs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.acted);
        RewardRig r;
        for (const char* flag : c.set) r.scenes().setFlag(flag, true);
        // Starts with the name of a real flag, so clearing by prefix would be noticed.
        r.scenes().setFlag("ratedGameUnrelated", true);
        EXPECT_EQ(r.carryOut(), c.acted);
        for (const char* flag : {RateOrLike::kRatedGame, RateOrLike::kLikedGame, RateOrLike::kLikedUs}) {
            // The flag is an optional, so this asks that it is gone and not merely set to false.
            EXPECT_FALSE(r.scenes().flag(flag)) << flag;
        }
        EXPECT_TRUE(r.scenes().flag("ratedGameUnrelated")) << "other overlays' flags stay";
    }
    RewardRig r;
    r.scenes().setFlag(RateOrLike::kLikedGame, false);
    EXPECT_EQ(r.carryOut(), std::nullopt) << "a flag set false is not an acceptance";
}

TEST(RateOrLikeRewards, LikingOpensThePageOnTheMobileSiteAndWaitsForTheReturn) {
    for (const char* flag : {RateOrLike::kLikedGame, RateOrLike::kLikedUs}) {
        SCOPED_TRACE(flag);
        RewardRig r;
        const game::BuildSettings& settings = r.rig.game().buildSettings();
        // Wrapped in std::string to compare the text; two character pointers would compare
        // addresses.
        const std::string page = std::string(flag) == RateOrLike::kLikedGame ? settings.fbGamePageId : settings.fbCompanyId;
        r.scenes().setFlag(flag, true);
        EXPECT_EQ(r.carryOut(), flag);
        EXPECT_EQ(r.rig.platform().actions().openedUrls(),
                  std::vector<std::string>{settings.facebookMobileUrl + "/" + page});
        EXPECT_TRUE(r.rig.game().likeCheck()->listening());
        // Going to the browser and coming back reaches the game as a suspend and a resume; after
        // the pair the like check has stopped listening.
        r.rig.headless().suspend();
        r.rig.headless().resume();
        EXPECT_FALSE(r.rig.game().likeCheck()->listening());
    }
}

}  // namespace
