// The bonus screen as a player meets it, in the headless runner on a virtual clock: the
// power-ups paid for with coins, the remembered choices checked again on entry, the level
// rules for BACK, PLAY and the back key, the busy entrance, and the offers overlay.

#include "game/screens/bonusScreen.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/app/platform.hpp"
#include "engine/core/log.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/screens/gameScreen.hpp"
#include "game/screens/screen.hpp"
#include "game/screens/uiBuilder.hpp"
#include "game/scripts/fileEncrypter.hpp"
#include "tests/fixtures/economy_rig.hpp"

using fixtures::EconomyRig;
using game::BonusScreen;

namespace {

constexpr int kExtra = BonusScreen::kExtraTime;
constexpr int kShield = BonusScreen::kMultiplierProtection;
constexpr int kScore = BonusScreen::kScoreBonus;

// Taps the price button of power-up `i` where the player sees it.
void tapPowerUp(EconomyRig& r, int i) {
    const game::PowerUpSelector* ui = r.bonus().powerUps()[static_cast<size_t>(i)].ui;
    const engine::Bounds b = ui->buyButton->button->contentBounds();
    r.headless().tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
}

std::string coinBox(EconomyRig& r) {
    for (const engine::SeenObject& seen : r.headless().findNamed("coinsAvailable")) return seen.text;
    return "(coin box not shown)";
}

bool bought(EconomyRig& r, int i) { return r.bonus().powerUps()[static_cast<size_t>(i)].bought; }

bool shownSold(EconomyRig& r, int i) {
    return r.bonus().powerUps()[static_cast<size_t>(i)].ui->buyButton->button->label() == "SOLD";
}

const game::GameScreenParams* roundParams(EconomyRig& r) {
    engine::Scene* round = r.scenes().find("gameScreen");
    return round ? round->params<game::GameScreenParams>() : nullptr;
}

// Enters the bonus screen and waits out the entrance (busy for 550 ms).
void enterAndSettle(EconomyRig& r, int level, int64_t startingScore) {
    r.enterBonus(level, startingScore);
    r.advance(600);
}

}  // namespace

TEST(BonusScreen, ThirtyCoinsKeepTheScoreBonusOfThreeRememberedChoices) {
    EconomyRig r;
    r.profile().numCoins = 50;
    enterAndSettle(r, 1, 0);
    for (int i : {kExtra, kShield, kScore}) tapPowerUp(r, i);
    ASSERT_TRUE(bought(r, kExtra) && bought(r, kShield) && bought(r, kScore));
    ASSERT_TRUE(r.tapText("BACK"));
    ASSERT_TRUE(r.runUntilScene("homeScreen", 1000));

    // Next time the player holds 30: the dearest choice stays, the rest cannot be paid.
    r.profile().numCoins = 30;
    enterAndSettle(r, 1, 0);
    EXPECT_TRUE(bought(r, kScore));
    EXPECT_FALSE(bought(r, kShield));
    EXPECT_FALSE(bought(r, kExtra));
    EXPECT_TRUE(shownSold(r, kScore));
    EXPECT_FALSE(shownSold(r, kShield));
    EXPECT_FALSE(shownSold(r, kExtra));
    EXPECT_EQ(r.bonus().coinsAvailable(), 5);
    EXPECT_EQ(coinBox(r), "5");
    EXPECT_EQ(r.profile().numCoins, 30);  // nothing is taken before PLAY
}

TEST(BonusScreen, FiftyCoinsBuyAllThreeAndPlaySpendsThemOnOnePlay) {
    EconomyRig r;
    r.profile().numCoins = 50;
    r.profile().numPlays = 5;
    const int64_t playsBefore = r.profile().totalPlays;
    enterAndSettle(r, 1, 0);
    EXPECT_EQ(coinBox(r), "50");
    EXPECT_TRUE(r.shows("Select Powerups"));
    EXPECT_TRUE(r.shows("Current Score: 0"));

    for (int i : {kExtra, kShield, kScore}) tapPowerUp(r, i);
    EXPECT_EQ(r.bonus().coinsAvailable(), 0);
    EXPECT_EQ(coinBox(r), "0");
    for (int i : {kExtra, kShield, kScore}) EXPECT_TRUE(shownSold(r, i)) << i;

    // Taking one back returns its price at once; nothing has been spent.
    tapPowerUp(r, kShield);
    EXPECT_EQ(coinBox(r), "15");
    EXPECT_EQ(r.profile().numCoins, 50);
    tapPowerUp(r, kShield);
    EXPECT_EQ(coinBox(r), "0");

    ASSERT_TRUE(r.tapText("PLAY"));
    const int64_t pressed = r.now();
    EXPECT_EQ(r.analyticsEvents().back(), "gameStarted");
    EXPECT_EQ(r.profile().numCoins, 0);
    EXPECT_EQ(r.profile().numPlays, 4);
    EXPECT_EQ(r.profile().totalPlays, playsBefore + 1);
    // Saved at once.
    const std::optional<engine::Json> saved = r.game().fileEncrypter()->openAndDecrypt("1.bin");
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["numCoins"], 0);

    ASSERT_TRUE(r.runUntilScene("gameScreen", 1000));
    EXPECT_NEAR(static_cast<double>(r.now() - pressed), 550, 20);
    const game::GameScreenParams* round = roundParams(r);
    ASSERT_NE(round, nullptr);
    EXPECT_TRUE(round->extraTime);
    EXPECT_TRUE(round->extraLife);
    EXPECT_TRUE(round->superBonus);
    EXPECT_EQ(round->level, 1);
    EXPECT_EQ(round->startingScore, 0);
}

TEST(BonusScreen, AnUnaffordablePowerUpOpensTheCoinOffersAndIsNotChosen) {
    EconomyRig r;
    r.profile().numCoins = 12;
    enterAndSettle(r, 1, 0);
    tapPowerUp(r, kScore);
    EXPECT_FALSE(bought(r, kScore));
    EXPECT_EQ(r.bonus().coinsAvailable(), 12);
    // The player turns the offers down (back key); the screen carries on.
    bool sawOffers = false;
    for (int i = 0; i < 5; ++i) {
        sawOffers = sawOffers || r.overlay() == "buyCoinsPopup";
        r.headless().frame();
    }
    EXPECT_TRUE(sawOffers);
    r.headless().advance(600);
    r.headless().back();
    r.headless().advance(600);
    EXPECT_EQ(r.overlay(), "");
    tapPowerUp(r, kExtra);
    EXPECT_TRUE(bought(r, kExtra));
    EXPECT_EQ(coinBox(r), "2");
}

// A stand-in offers overlay that takes one offer (sets its flag) and closes.
class TakesOffer : public game::Screen {
public:
    TakesOffer(game::Game& g, std::string flag) : Screen(g), flag_(std::move(flag)) {}

protected:
    void entered() override {
        scenes().setFlag(flag_, true);
        scenes().hideOverlay();
    }

private:
    std::string flag_;
};

TEST(BonusScreen, TheRateAndInstallOffersPayTheirCoinsAndTheBoxShowsThemAtOnce) {
    struct Case {
        const char* flag;
        int64_t coinsAfter;
        bool rated;
    };
    for (const Case c : {Case{"rateForCoins", 112, true}, Case{"installAppForCoins", 112, false},
                         Case{"connectToFbForCoins", 12, false}, Case{"inviteFriendsForCoins", 12, false}}) {
        SCOPED_TRACE(c.flag);
        EconomyRig r;
        r.scenes().registerScene("buyCoinsPopup", [&r, &c] { return std::make_unique<TakesOffer>(r.game(), c.flag); });
        r.profile().numCoins = 12;
        enterAndSettle(r, 1, 0);
        tapPowerUp(r, kExtra);  // chosen: 2 left
        ASSERT_TRUE(r.headless().findNamed("shopButton").size() == 1);
        const engine::SeenObject shop = r.headless().findNamed("shopButton").front();
        r.headless().tap(shop.centre().x, shop.centre().y);
        r.advance(50);
        if (std::string(c.flag) == "connectToFbForCoins") {
            // The connect overlay comes up with the back key switched off; with no backend to
            // sync with it closes by itself.
            EXPECT_EQ(r.overlay(), "facebookPopup");
            r.headless().back();
            EXPECT_EQ(r.scenes().currentName(), game::BonusScreen::kName);
            ASSERT_TRUE(r.rig().runUntil([&] { return r.overlay().empty(); }, 5000));
            EXPECT_FALSE(r.profile().usingFacebook);
        }
        EXPECT_EQ(r.profile().numCoins, c.coinsAfter);
        EXPECT_EQ(r.profile().hasRated, c.rated);
        EXPECT_EQ(coinBox(r), std::to_string(c.coinsAfter - 10));
        EXPECT_FALSE(r.scenes().flag(c.flag).has_value());  // read and cleared
        // The back key is the screen's again: at level 1 it goes home.
        r.headless().back();
        EXPECT_TRUE(r.runUntilScene("homeScreen", 1000));
    }
}

TEST(BonusScreen, LevelTwoHidesBackTheBackKeyDoesNothingAndPlayTakesNoPlay) {
    EconomyRig r;
    r.profile().numCoins = 0;
    r.profile().numPlays = 3;
    enterAndSettle(r, 2, 1234567);
    EXPECT_FALSE(r.shows("BACK"));
    EXPECT_TRUE(r.shows("Current Score: 1,234,567"));
    const auto play = r.headless().findText("PLAY");
    ASSERT_TRUE(play);
    EXPECT_NEAR(play->centre().x, 160, 1);  // centred

    r.headless().back();
    r.advance(700);
    EXPECT_EQ(r.scenes().currentName(), "bonusScreen");

    ASSERT_TRUE(r.tapText("PLAY"));
    ASSERT_TRUE(r.runUntilScene("gameScreen", 1000));
    EXPECT_EQ(r.profile().numPlays, 3);
    const game::GameScreenParams* round = roundParams(r);
    ASSERT_NE(round, nullptr);
    EXPECT_EQ(round->level, 2);
    EXPECT_EQ(round->startingScore, 1234567);
}

TEST(BonusScreen, LevelOneBackAndTheBackKeyGoHomeWithCoinsAndPlaysUntouched) {
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "back key" : "BACK");
        EconomyRig r;
        r.profile().numCoins = 40;
        r.profile().numPlays = 2;
        enterAndSettle(r, 1, 0);
        const auto back = r.headless().findText("BACK");
        const auto play = r.headless().findText("PLAY");
        ASSERT_TRUE(back && play);
        EXPECT_LT(back->centre().x, 160);
        EXPECT_GT(play->centre().x, 160);
        tapPowerUp(r, kScore);
        if (byKey) {
            r.headless().back();
        } else {
            ASSERT_TRUE(r.tapText("BACK"));
        }
        ASSERT_TRUE(r.runUntilScene("homeScreen", 1000));
        EXPECT_EQ(r.profile().numCoins, 40);
        EXPECT_EQ(r.profile().numPlays, 2);
    }
}

TEST(BonusScreen, PlayBackAndTheBackKeyWaitForTheEntranceButThePowerUpsDoNot) {
    EconomyRig r;
    r.profile().numCoins = 30;
    const int64_t entered = r.enterBonus(1, 0);
    r.advance(300);
    ASSERT_TRUE(r.bonus().busy());
    r.bonus().pressPlay();
    r.bonus().pressBack();
    r.headless().back();
    r.bonus().tapPowerUp(kExtra);
    EXPECT_TRUE(bought(r, kExtra));
    r.advance(700);
    EXPECT_EQ(r.scenes().currentName(), "bonusScreen");
    r.advanceTo(entered + 560);
    EXPECT_FALSE(r.bonus().busy());
    r.bonus().pressPlay();
    EXPECT_TRUE(r.bonus().busy());
    EXPECT_TRUE(r.runUntilScene("gameScreen", 1000));
}

TEST(BonusScreen, TheEntranceSlidesEachPartInFromItsEdge) {
    EconomyRig r;
    r.enterBonus(1, 0);
    const auto titleAt = [&r] { return r.headless().findText("Select Powerups"); };
    const auto playAt = [&r] { return r.headless().findText("PLAY"); };
    // At the start the parts are off the screen; 500 ms later they stand in place.
    EXPECT_FALSE(titleAt());
    r.advance(520);
    const auto title = titleAt();
    const auto play = playAt();
    ASSERT_TRUE(title && play);
    EXPECT_NEAR(title->centre().y, 38, 3);
    // Above the banner strip while ads are shown.
    const double bottom = r.game().metrics().bottomY - 50;
    EXPECT_LT(play->bounds.yMax, bottom);
    EXPECT_GT(play->bounds.yMax, bottom - 30);
}

TEST(BonusScreen, TheChineseEditionHasNoShopAndAnUnaffordableTapDoesNothing) {
    engine::DeviceProfile china = fixtures::GameRigOptions::englishSimulator();
    china.environment = "device";
    china.platformName = "Android";
    china.targetStore = "none";
    EconomyRig r(china);
    ASSERT_TRUE(r.game().edition().dovanticChina);
    r.profile().numCoins = 5;
    enterAndSettle(r, 1, 0);
    EXPECT_TRUE(r.headless().findNamed("shopButton").empty());
    tapPowerUp(r, kScore);
    r.headless().frame();
    EXPECT_EQ(r.overlay(), "");
    EXPECT_FALSE(bought(r, kScore));
    EXPECT_EQ(coinBox(r), "5");
}

TEST(BonusScreen, NoSequenceOfTapsMakesCoinsOrPlaysNegative) {
    // Random taps on the power-ups, PLAY and BACK over many rounds, with few coins and plays.
    EconomyRig r;
    r.profile().numCoins = 27;
    r.profile().numPlays = 1;
    engine::Random pick;
    pick.seed(7);
    for (int visit = 0; visit < 12; ++visit) {
        const int level = pick.R(3) == 1 ? 2 : 1;
        enterAndSettle(r, level, 0);
        for (int t = 0; t < 8; ++t) {
            r.bonus().tapPowerUp(pick.R(3) - 1);
            r.headless().frame();
            ASSERT_GE(r.bonus().coinsAvailable(), 0);
            ASSERT_LE(r.bonus().coinsAvailable(), r.profile().numCoins);
            // The coin offers, when they come up, are turned down with the back key.
            if (!r.overlay().empty()) {
                r.headless().advance(600);
                r.headless().back();
            }
            for (int f = 0; f < 90 && !r.overlay().empty(); ++f) r.headless().frame();
            ASSERT_EQ(r.overlay(), "");
        }
        if (pick.R(2) == 1 || level != 1) {
            r.bonus().pressPlay();
            ASSERT_TRUE(r.runUntilScene("gameScreen", 1000));
        } else {
            r.bonus().pressBack();
            ASSERT_TRUE(r.runUntilScene("homeScreen", 1000));
        }
        ASSERT_GE(r.profile().numCoins, 0);
        ASSERT_GE(r.profile().numPlays, 0);
    }
}
