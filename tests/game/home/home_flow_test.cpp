// The home screen as a player meets it: the whole game in the headless runner on a virtual
// clock, with the build's assets.
#include "game/screens/homeScreen.hpp"

#include <gtest/gtest.h>

#include "engine/app/platform.hpp"
#include "engine/core/log.hpp"
#include "engine/display/image.hpp"
#include "engine/display/rect.hpp"
#include "engine/input/button.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/popups/buyPlaysPopup.hpp"
#include "game/popups/finalScoresPopup.hpp"
#include "game/popups/instructionsPopup.hpp"
#include "game/popups/quitAppPopup.hpp"
#include "game/popups/settingsPopup.hpp"
#include "game/screens/bonusScreen.hpp"
#include "game/screens/uiBuilder.hpp"
#include "game/scripts/lib_ad.hpp"
#include "game/scripts/fileEncrypter.hpp"
#include "game/scripts/utcTime.hpp"
#include "game/screens/homeScoreTable.hpp"
#include "tests/fixtures/home_rig.hpp"

using fixtures::HomeRig;
using game::HomeScreen;

namespace {

int fullHearts(HomeScreen& home) {
    int n = 0;
    for (int i = 1; i <= HomeScreen::kHearts; ++i) n += home.heart(i)->alpha == 1.0 ? 1 : 0;
    return n;
}

int64_t utcNow(HomeRig& rig) { return rig.game().utcTime().getUtcTime(); }

// The backend's weekly table: twelve friends, the player (id 5007) seventh.
void scriptWeeklyTable(HomeRig& rig) {
    engine::Json list = engine::Json::array();
    for (int i = 1; i <= 12; ++i) {
        list.push_back({{"fbuid", std::to_string(5000 + i)}, {"first_name", "Friend"}, {"last_name", std::to_string(i)},
                        {"highScore", 10000 - i * 100}, {"highScoreTime", 0}});
    }
    rig.stub()->on("getHighScoresWithTimeNoNewScore", fixtures::BackendAnswer::payload(list));
}

// Social-network mode as the connect overlay leaves it.
void connect(HomeRig& rig, int64_t tokenLifetime) {
    game::PlayerDetails& p = rig.profile();
    p.newSave = false;
    p.usingFacebook = true;
    p.fbuid = "5007";
    p.facebookToken = "token";
    p.facebookTokenExpiry = utcNow(rig) + tokenLifetime;
}

// A home screen with the backend up and its weekly table scripted, started in social-network mode.
struct ConnectedHome : HomeRig {
    ConnectedHome() : HomeRig(withBackend()) { scriptWeeklyTable(*this); }
    static fixtures::GameRigOptions withBackend() {
        fixtures::GameRigOptions options;
        options.backendUp = true;
        return options;
    }
    bool startConnected(int64_t tokenLifetime) {
        if (!startAtLoading()) return false;
        connect(*this, tokenLifetime);
        return true;
    }
};

}  // namespace

TEST(HomeCountdowns, WeekAndPlaysTexts) {
    EXPECT_EQ(HomeScreen::weekCountdownText(123 * 3600 + 4 * 60 + 5), "123:04:05");
    EXPECT_EQ(HomeScreen::weekCountdownText(0), "0:00:00");
    EXPECT_EQ(HomeScreen::weekCountdownText(59), "0:00:59");
    EXPECT_EQ(HomeScreen::weekCountdownText(7 * 24 * 3600), "168:00:00");
    EXPECT_EQ(HomeScreen::weekCountdownText(-5), "0:00:00");
    EXPECT_EQ(HomeScreen::playsCountdownText(599), "09:59");
    EXPECT_EQ(HomeScreen::playsCountdownText(600), "10:00");
    EXPECT_EQ(HomeScreen::playsCountdownText(3605), "00:05");  // whole minutes modulo 60
}

TEST(HomeScreenFlow, ANewPlayersFirstPlayShowsTheTutorialThenStartsLevelOne) {
    HomeRig rig;
    ASSERT_TRUE(rig.startAtLoading());
    ASSERT_TRUE(rig.profile().newSave);
    ASSERT_TRUE(rig.goHome());
    HomeScreen& home = rig.home();
    // Five full hearts, no countdown while plays are full.
    EXPECT_EQ(fullHearts(home), 5);
    EXPECT_FALSE(home.playsCountdown()->isVisible);
    EXPECT_TRUE(home.shopButton()->isShown());
    // Ads: the strip at the bottom, the banner on it, the PLAY bar above them.
    EXPECT_TRUE(rig.game().adsBg()->isShown());
    ASSERT_TRUE(rig.runUntil([&] { return rig.game().libAds()->bannerShown(); }, 1000));
    EXPECT_NEAR(home.playButton()->contentBounds().yMax, rig.game().metrics().bottomY - 50 - 6, 1);

    ASSERT_TRUE(rig.headless().tapText("PLAY"));
    ASSERT_TRUE(rig.runUntilOverlay("instructionsPopup", 200));
    const int64_t shown = rig.now();
    EXPECT_FALSE(rig.profile().newSave);
    EXPECT_TRUE(home.playAfterInstructions());
    auto* tutorial = dynamic_cast<game::InstructionsPopup*>(rig.platform().scenes().overlay());
    ASSERT_NE(tutorial, nullptr);

    // The back key does nothing while it runs.
    rig.headless().back();
    EXPECT_EQ(rig.overlay(), "instructionsPopup");

    // A card every 2100 ms, all eight; hidden about 25.2 s after it came up.
    rig.headless().advance(7 * 2100 + 50 - (rig.now() - shown));
    EXPECT_EQ(tutorial->started(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    rig.headless().advance(25100 - (rig.now() - shown));
    EXPECT_EQ(rig.overlay(), "instructionsPopup");
    ASSERT_TRUE(rig.runUntilOverlay("", 300));
    EXPECT_NEAR(static_cast<double>(rig.now() - shown), 25210, 40);

    // Then the bonus screen for level 1 from a score of 0.
    ASSERT_TRUE(rig.runUntilScene("bonusScreen", 700));
    auto* bonus = dynamic_cast<game::BonusScreen*>(rig.platform().scenes().current());
    ASSERT_NE(bonus, nullptr);
    EXPECT_EQ(bonus->level(), 1);
    EXPECT_EQ(bonus->startingScore(), 0);
}

TEST(HomeScreenFlow, WithInfinitePlaysNoHeartsNoShopAndTheTutorialSkipsThePlaysCard) {
    HomeRig rig;
    ASSERT_TRUE(rig.startAtLoading());
    rig.profile().infinitePlays = true;
    rig.profile().adsRemoved = true;
    ASSERT_TRUE(rig.goHome());
    HomeScreen& home = rig.home();
    // No ads: no strip, and the PLAY bar down at the bottom edge.
    EXPECT_FALSE(rig.game().adsBg()->isShown());
    EXPECT_NEAR(home.playButton()->contentBounds().yMax, rig.game().metrics().bottomY - 6, 1);
    EXPECT_FALSE(home.heartBar()->isShown());
    for (int i = 1; i <= HomeScreen::kHearts; ++i) EXPECT_FALSE(home.heart(i)->isShown());
    EXPECT_FALSE(home.shopButton()->isShown());
    EXPECT_FALSE(home.playsCountdown()->isShown());
    // The logo alone at the very top.
    const double logoTop = home.logo()->contentBounds().yMin;
    EXPECT_NEAR(logoTop, rig.game().metrics().topY + 5, 1);

    ASSERT_TRUE(rig.headless().tapText("PLAY"));
    ASSERT_TRUE(rig.runUntilOverlay("instructionsPopup", 200));
    const int64_t shown = rig.now();
    auto* tutorial = dynamic_cast<game::InstructionsPopup*>(rig.platform().scenes().overlay());
    rig.headless().advance(2 * 2100 + 50);
    EXPECT_EQ(tutorial->started(), (std::vector<int>{1, 2, 4}));
    // One card fewer: it ends one tick earlier.
    ASSERT_TRUE(rig.runUntilOverlay("", 25000));
    EXPECT_NEAR(static_cast<double>(rig.now() - shown), 25210 - 2100, 40);
}

// The cards some players never see: the plays card with infinite plays, the friends card in
// an edition without the social network (the one that keeps its scores on the device), both
// there; each card skipped ends the tutorial one tick (2100 ms) earlier.
TEST(HomeScreenFlow, TheTutorialSkipsThePlaysAndFriendsCardsForThePlayersWhoHaveNoUseOfThem) {
    const struct {
        const char* name;
        bool localEdition;
        bool infinitePlays;
        std::vector<int> cards;
    } cases[] = {
        {"every card", false, false, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"infinite plays", false, true, {1, 2, 4, 5, 6, 7, 8}},
        {"no social network", true, false, {1, 2, 3, 5, 6, 7, 8}},
        {"both", true, true, {1, 2, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::GameRigOptions options;
        if (c.localEdition) {
            options.device.environment = "device";
            options.device.platformName = "Android";
            options.device.targetStore = "none";
        }
        HomeRig rig(options);
        ASSERT_TRUE(rig.startAtLoading());
        ASSERT_EQ(rig.game().edition().removeFacebook, c.localEdition);
        rig.profile().newSave = false;
        rig.profile().infinitePlays = c.infinitePlays;
        ASSERT_TRUE(rig.goHome());
        // Help opens the tutorial itself where there is no settings menu to reach it from.
        rig.tap(rig.home().helpButton());
        ASSERT_TRUE(rig.runUntilOverlay(c.localEdition ? game::InstructionsPopup::kName : game::SettingsPopup::kName, 200));
        if (!c.localEdition) {
            rig.headless().advance(400);
            rig.tap(dynamic_cast<game::SettingsPopup*>(rig.platform().scenes().overlay())->howToPlayButton());
            ASSERT_TRUE(rig.runUntilOverlay(game::InstructionsPopup::kName, 800));
        }
        const int64_t shown = rig.now();
        auto* tutorial = dynamic_cast<game::InstructionsPopup*>(rig.platform().scenes().overlay());
        ASSERT_NE(tutorial, nullptr);
        // The second card after one tick, the third shown after two.
        rig.headless().advance(2 * 2100 + 50 - (rig.now() - shown));
        EXPECT_EQ(tutorial->started(), std::vector<int>(c.cards.begin(), c.cards.begin() + 3));
        ASSERT_TRUE(rig.runUntilOverlay("", 26000));
        EXPECT_EQ(tutorial->started(), c.cards);
        const int skipped = 8 - static_cast<int>(c.cards.size());
        EXPECT_NEAR(static_cast<double>(rig.now() - shown), 25210 - skipped * 2100, 40);
        // No game follows a tutorial the player asked for.
        rig.headless().advance(1000);
        EXPECT_EQ(rig.currentScene(), "homeScreen");
    }
}

TEST(HomeScreenFlow, WithNoPlaysLeftPlayOpensThePlaysOffers) {
    HomeRig rig;
    ASSERT_TRUE(rig.startAtLoading());
    rig.profile().newSave = false;
    rig.profile().numPlays = 0;
    rig.profile().playTimestamp = utcNow(rig);
    ASSERT_TRUE(rig.goHome());
    EXPECT_EQ(fullHearts(rig.home()), 0);
    ASSERT_TRUE(rig.headless().tapText("PLAY"));
    ASSERT_TRUE(rig.runUntilOverlay(game::BuyPlaysPopup::kName, 200));
    EXPECT_EQ(rig.currentScene(), "homeScreen");
    EXPECT_TRUE(rig.home().paused());
}

TEST(HomeScreenFlow, PlaysComeBackOneEveryTenMinutesWithTheCountdown) {
    HomeRig rig;
    ASSERT_TRUE(rig.startAtLoading());
    rig.profile().newSave = false;
    rig.profile().numPlays = 3;
    rig.profile().playTimestamp = utcNow(rig);
    ASSERT_TRUE(rig.goHome());
    HomeScreen& home = rig.home();
    EXPECT_EQ(fullHearts(home), 3);
    EXPECT_DOUBLE_EQ(home.heart(4)->alpha, HomeScreen::kDimmedHeart);
    ASSERT_TRUE(home.playsCountdown()->isShown());
    rig.headless().advance(1000);
    const int64_t left = 600 - (utcNow(rig) - rig.profile().playTimestamp);
    EXPECT_EQ(home.playsCountdown()->text(), HomeScreen::playsCountdownText(left));
    EXPECT_EQ(home.playsCountdown()->text().substr(0, 3), "09:");

    // Ten minutes of UTC time later: one more heart, counting down again from 10:00.
    rig.shiftWallClock(600);
    rig.headless().advance(1000);
    EXPECT_EQ(rig.profile().numPlays, 4);
    EXPECT_EQ(fullHearts(home), 4);
    EXPECT_EQ(home.playsCountdown()->text().substr(0, 3), "09:");

    // Another ten: full, and the countdown goes.
    rig.shiftWallClock(600);
    rig.headless().advance(1000);
    EXPECT_EQ(rig.profile().numPlays, 5);
    EXPECT_EQ(fullHearts(home), 5);
    EXPECT_FALSE(home.playsCountdown()->isShown());
}

TEST(HomeScreenFlow, TheRateOfferRefillsThePlaysAndTheNextRefreshShowsFiveHearts) {
    fixtures::GameRigOptions options;
    options.device.capabilities.ratingPopupAvailable = true;
    // The reward is reported: a backend that cannot be reached would end in a lost network.
    options.backendUp = true;
    HomeRig rig(options);
    ASSERT_TRUE(rig.startAtLoading());
    rig.profile().newSave = false;
    rig.profile().numPlays = 0;
    rig.profile().playTimestamp = utcNow(rig);
    ASSERT_TRUE(rig.goHome());
    ASSERT_TRUE(rig.headless().tapText("PLAY"));
    ASSERT_TRUE(rig.runUntilOverlay(game::BuyPlaysPopup::kName, 200));
    auto* offers = dynamic_cast<game::BuyPlaysPopup*>(rig.platform().scenes().overlay());
    ASSERT_NE(offers, nullptr);
    rig.headless().advance(600);  // slid in
    ASSERT_EQ(offers->offers().front().textKey, "rateForPlays");
    rig.tap(offers->offerButton(0));
    // Rewarded by the overlay itself, at once.
    EXPECT_EQ(rig.profile().numPlays, rig.profile().maxPlays);
    EXPECT_TRUE(rig.profile().hasRated);
    EXPECT_EQ(rig.platform().actions().ratingPopups().size(), 1u);
    ASSERT_TRUE(rig.runUntilOverlay("", 700));
    EXPECT_FALSE(rig.home().paused());
    rig.headless().advance(1100);
    EXPECT_EQ(fullHearts(rig.home()), 5);
    EXPECT_FALSE(rig.home().playsCountdown()->isShown());
}

TEST(HomeScreenFlow, TheWeekCountdownReachingZeroOpensTheFinalResults) {
    ConnectedHome rig;
    ASSERT_TRUE(rig.startConnected(100000));
    game::PlayerDetails& p = rig.profile();
    p.highScoreTime = utcNow(rig) - 3600;
    p.highScoreEndTime = utcNow(rig) + 3;
    ASSERT_TRUE(rig.goHome());
    HomeScreen& home = rig.home();
    EXPECT_TRUE(home.weekCountdown()->isShown());
    EXPECT_TRUE(home.tableTitle()->isShown());
    // The week's table came: the player (seventh) is the second row shown.
    ASSERT_TRUE(rig.runUntil([&] { return home.scoreTable()->view().getNumRows() == 12; }, 2000));
    EXPECT_EQ(home.scoreTable()->playerRow(), 7);
    EXPECT_EQ(home.scoreTable()->view().renderedRows().front()->index(), 6);
    EXPECT_TRUE(home.scoreTable()->view().isShown());
    rig.headless().advance(1000);
    EXPECT_EQ(rig.overlay(), "");
    EXPECT_EQ(home.weekCountdown()->text().substr(0, 5), "0:00:");

    const int64_t bestWeek = game::UtcTime::getWeekNumFromUtcTime(p.highScoreTime);
    ASSERT_TRUE(rig.runUntilOverlay("finalScoresPopup", 4000));
    EXPECT_EQ(home.weekCountdown()->text(), "0:00:00");
    EXPECT_FALSE(p.showScores);
    ASSERT_TRUE(p.showScoresWeek.has_value());
    EXPECT_EQ(*p.showScoresWeek, bestWeek);
    auto* results = dynamic_cast<game::FinalScoresPopup*>(rig.platform().scenes().overlay());
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->requestedWeek(), bestWeek);
    EXPECT_TRUE(home.paused());
    // The overlay starts the new week; closing it rebuilds the home screen.
    rig.headless().advance(700);
    rig.tap(results->closeButton());
    ASSERT_TRUE(rig.runUntil([&] { return home.entryCount() == 2; }, 1500));
    EXPECT_GT(p.highScoreEndTime, utcNow(rig));
}

TEST(HomeScreenFlow, AnExpiredTokenEndsFacebookModeAndTheScreenRebuildsItself) {
    ConnectedHome rig;
    ASSERT_TRUE(rig.startConnected(2));
    game::PlayerDetails& p = rig.profile();
    ASSERT_TRUE(rig.goHome());
    EXPECT_EQ(rig.home().entryCount(), 1);
    engine::LogCapture log;
    ASSERT_TRUE(rig.runUntil([&] { return rig.home().entryCount() == 2; }, 5000));
    EXPECT_TRUE(log.contains("homescreen: lostnetwork"));
    EXPECT_TRUE(log.contains("Homescreen event: lostNetwork"));
    EXPECT_FALSE(p.usingFacebook);
    EXPECT_FALSE(rig.home().weekCountdown()->isVisible);
}

TEST(HomeScreenFlow, ALostNetworkWhileTheBarsSlideIsIgnored) {
    HomeRig rig;
    ASSERT_TRUE(rig.startAtLoading());
    rig.profile().newSave = false;
    ASSERT_TRUE(rig.runUntilScene("homeScreen", 3000));
    ASSERT_TRUE(rig.home().busy());
    rig.platform().events().dispatch(game::Game::kLostNetwork);
    rig.headless().advance(1000);
    EXPECT_EQ(rig.home().entryCount(), 1);
    EXPECT_FALSE(rig.home().busy());

    // At rest it leaves for the reload, which comes straight back.
    rig.platform().events().dispatch(game::Game::kLostNetwork);
    EXPECT_TRUE(rig.home().busy());
    ASSERT_TRUE(rig.runUntil([&] { return rig.home().entryCount() == 2; }, 1000));
}

TEST(HomeScreenFlow, PressesWhileTheBarsSlideAreIgnored) {
    HomeRig rig;
    ASSERT_TRUE(rig.startAtLoading());
    rig.profile().newSave = false;
    ASSERT_TRUE(rig.runUntilScene("homeScreen", 3000));
    HomeScreen& home = rig.home();
    ASSERT_TRUE(home.busy());
    // What a tap on each of the four buttons does, while the bars move: nothing, not a click.
    const int clicks = rig.clicks();
    home.pressPlay();
    home.pressHelp();
    home.pressAddFriend();
    home.pressShop();
    EXPECT_EQ(rig.clicks(), clicks);
    EXPECT_FALSE(home.pendingInvite());
    rig.headless().advance(700);
    EXPECT_FALSE(home.busy());
    EXPECT_EQ(rig.overlay(), "");
    EXPECT_EQ(rig.currentScene(), "homeScreen");
    // At rest PLAY leads on.
    home.pressPlay();
    EXPECT_EQ(rig.clicks(), clicks + 1);
    ASSERT_TRUE(rig.runUntilScene(game::BonusScreen::kName, 700));
}

TEST(HomeScreenFlow, TheBackKeyAsksToQuitTheTickEndsTheProgramAndTheCrossReturns) {
    HomeRig rig;
    ASSERT_TRUE(rig.startAtLoading());
    ASSERT_TRUE(rig.goHome());
    rig.headless().back();
    ASSERT_TRUE(rig.runUntilOverlay(game::QuitAppPopup::kName, 200));
    auto* quit = dynamic_cast<game::QuitAppPopup*>(rig.platform().scenes().overlay());
    rig.headless().advance(400);
    // The cross: slides away and is gone 550 ms later; the back key asks again.
    const int clicks = rig.clicks();
    rig.tap(quit->crossButton());
    EXPECT_EQ(rig.clicks(), clicks + 1);
    rig.headless().advance(500);
    EXPECT_EQ(rig.overlay(), game::QuitAppPopup::kName);
    ASSERT_TRUE(rig.runUntilOverlay("", 200));
    EXPECT_FALSE(rig.platform().exitRequested());
    EXPECT_FALSE(rig.home().paused());

    // The back key closes it the same way.
    rig.headless().back();
    ASSERT_TRUE(rig.runUntilOverlay(game::QuitAppPopup::kName, 200));
    rig.headless().advance(400);
    rig.headless().back();
    ASSERT_TRUE(rig.runUntilOverlay("", 700));
    EXPECT_FALSE(rig.platform().exitRequested());

    // The tick: the program ends at once.
    rig.headless().back();
    ASSERT_TRUE(rig.runUntilOverlay(game::QuitAppPopup::kName, 200));
    rig.headless().advance(400);
    rig.tap(quit->tickButton());
    EXPECT_TRUE(rig.platform().exitRequested());
}

TEST(HomeScreenFlow, SettingsBackKeyClosesWithoutAClickAndHowToPlayOpensTheTutorialAfterTheClosing) {
    HomeRig rig;
    ASSERT_TRUE(rig.startAtLoading());
    rig.profile().newSave = false;
    ASSERT_TRUE(rig.goHome());
    rig.tap(rig.home().helpButton());
    ASSERT_TRUE(rig.runUntilOverlay(game::SettingsPopup::kName, 200));
    auto* settings = dynamic_cast<game::SettingsPopup*>(rig.platform().scenes().overlay());
    rig.headless().advance(400);
    EXPECT_EQ(settings->buildText()->shownText(), rig.game().edition().buildtext);

    // Not connected: the logout button is dim and deaf, not even a click.
    EXPECT_DOUBLE_EQ(settings->logOutButton()->alpha, game::SettingsPopup::kDimmedOpacity);
    int clicks = rig.clicks();
    rig.tap(settings->logOutButton());
    EXPECT_EQ(rig.clicks(), clicks);
    rig.headless().advance(600);
    EXPECT_EQ(rig.overlay(), game::SettingsPopup::kName);

    rig.headless().back();
    EXPECT_EQ(rig.clicks(), clicks);
    ASSERT_TRUE(rig.runUntilOverlay("", 700));
    EXPECT_EQ(rig.clicks(), clicks);

    // How To Play: the click, the 550 ms closing, then the tutorial (no game after it).
    rig.tap(rig.home().helpButton());
    ASSERT_TRUE(rig.runUntilOverlay(game::SettingsPopup::kName, 200));
    rig.headless().advance(400);
    rig.tap(settings->howToPlayButton());
    const int64_t pressed = rig.now();
    ASSERT_TRUE(rig.runUntilOverlay(game::InstructionsPopup::kName, 800));
    EXPECT_GE(rig.now() - pressed, 530);
    ASSERT_TRUE(rig.runUntilOverlay("", 26000));
    rig.headless().advance(1000);
    EXPECT_EQ(rig.currentScene(), "homeScreen");
}

TEST(HomeScreenFlow, LoggingOutLeavesTheSavedProfileOutOfFacebookMode) {
    ConnectedHome rig;
    ASSERT_TRUE(rig.startConnected(100000));
    ASSERT_TRUE(rig.goHome());
    rig.tap(rig.home().helpButton());
    ASSERT_TRUE(rig.runUntilOverlay(game::SettingsPopup::kName, 200));
    auto* settings = dynamic_cast<game::SettingsPopup*>(rig.platform().scenes().overlay());
    rig.headless().advance(400);
    EXPECT_DOUBLE_EQ(settings->logOutButton()->alpha, 1.0);
    rig.tap(settings->logOutButton());
    ASSERT_TRUE(rig.runUntilOverlay("", 700));
    rig.headless().advance(100);
    EXPECT_FALSE(rig.profile().usingFacebook);
    const auto saved = rig.game().fileEncrypter()->openAndDecrypt(game::PlayerDetails::kSaveFile);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ((*saved)["usingFacebook"], false);
}
