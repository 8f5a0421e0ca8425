// The coin and play offers: which offers are there, which can be taken, what taking one
// leaves behind, on the whole game in the headless runner.
#include <gtest/gtest.h>

#include "engine/app/platform.hpp"
#include "engine/input/button.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/popups/buyCoinsPopup.hpp"
#include "game/popups/buyPlaysPopup.hpp"
#include "game/scripts/lib_ad.hpp"
#include "game/scripts/utcTime.hpp"
#include "game/screens/homeScreen.hpp"
#include "game/scripts/textUtil.hpp"
#include "tests/fixtures/home_rig.hpp"

using fixtures::HomeRig;
using game::OfferPopup;

namespace {

// SetUp() gives a test a rig that is past loading and stands on the home screen. A test that needs
// other device or backend settings calls start() again, which replaces the rig, so a pointer taken
// from the earlier rig must not be used afterwards.
struct OffersTest : ::testing::Test {
    std::unique_ptr<HomeRig> rig;

    void SetUp() override { start({}); }
    // newSave is cleared after loading and before the way home, so the home screen is entered with
    // a save that does not count as new. A failed ASSERT leaves only start() itself: after SetUp()
    // googletest skips the test body, but a test that called start() on its own carries on.
    void start(fixtures::GameRigOptions options) {
        rig = std::make_unique<HomeRig>(std::move(options));
        ASSERT_TRUE(rig->startAtLoading());
        rig->profile().newSave = false;
        ASSERT_TRUE(rig->goHome());
    }
    // Opens `name` over the home screen and waits until it has slid in.
    OfferPopup* open(const char* name) {
        // The result is null when the overlay is not up within 200 ms, and also when the overlay
        // that is up is not an OfferPopup. The further 600 let the slide-in end, so that taps and
        // position checks meet buttons at rest.
        rig->platform().scenes().showOverlay(name);
        if (!rig->runUntilOverlay(name, 200)) return nullptr;
        rig->headless().advance(600);
        return dynamic_cast<OfferPopup*>(rig->platform().scenes().overlay());
    }
    // The keys come in row order, so one comparison checks both which offers are there and how
    // they are sorted.
    static std::vector<std::string> keys(const OfferPopup& p) {
        std::vector<std::string> out;
        for (const auto& o : p.offers()) out.push_back(o.textKey);
        return out;
    }
    // Judges by the opacity of the button on screen and not by the offer's own enabled field, so
    // the tests see what the player sees. An opacity of exactly kEnabledOpacity counts as enabled.
    static std::vector<bool> enabled(const OfferPopup& p) {
        std::vector<bool> out;
        for (size_t i = 0; i < p.offers().size(); ++i) out.push_back(p.offerButton(i)->alpha >= OfferPopup::kEnabledOpacity);
        return out;
    }
    bool closesWithin(int64_t ms) { return rig->runUntilOverlay("", ms); }
    // Lists the flags that hold a value, whatever that value is, in the order of this list and not
    // in the order they were set. A flag that is not named here goes unnoticed, so a new offer's
    // flag has to be added.
    std::vector<std::string> flagsSet() {
        std::vector<std::string> out;
        for (const char* f : {"rateForCoins", "connectToFbForCoins", "installAppForCoins", "inviteFriendsForCoins",
                              "connectToFB", "installApp", "inviteFriends"}) {
            if (rig->platform().scenes().flag(f).has_value()) out.push_back(f);
        }
        return out;
    }
};

}  // namespace

TEST_F(OffersTest, TheOffersInOrderWithTheirTextsAndTheLastButtonSaysWait) {
    OfferPopup* coins = open(game::BuyCoinsPopup::kName);
    ASSERT_NE(coins, nullptr);
    // Other tests address the rows by these positions: 0 rate, 1 connect, 2 install, 3 invite, 4
    // wait. They hold only while the install offer is there.
    EXPECT_EQ(keys(*coins), (std::vector<std::string>{"rateFor100coins", "fbConnectFor100coins", "installGameFor100coins",
                                                      "inviteFriendFor5coins", "coinsPopupWait"}));
    EXPECT_EQ(coins->offerButton(0)->label(), "Do it");
    EXPECT_EQ(coins->offerButton(4)->label(), "Wait...");
    EXPECT_EQ(coins->offerText(0)->texts(), (std::vector<std::string>{"Rate game", "for 100 FREE coins"}));
    ASSERT_TRUE(rig->headless().findText("Want more coins?"));
    rig->headless().back();
    ASSERT_TRUE(closesWithin(700));

    OfferPopup* plays = open(game::BuyPlaysPopup::kName);
    ASSERT_NE(plays, nullptr);
    EXPECT_EQ(keys(*plays), (std::vector<std::string>{"rateForPlays", "fbConnectForPlays", "installGameForPlays",
                                                      "inviteFriendForPlays", "playsPopupWait"}));
    ASSERT_TRUE(rig->headless().findText("No more plays"));
}

TEST_F(OffersTest, WithoutAnAdLinkThereIsNoInstallOfferAndTheRowsBelowMoveUp) {
    fixtures::GameRigOptions options;
    // The adLink call of the ads service is made to fail, which takes away the link the install
    // offer needs. The rig takes its options when it is built, hence the second start().
    options.device.services = {{"ads", {{"primary", {{"fail", {"adLink"}}}}}}};
    start(options);
    for (const char* name : {game::BuyCoinsPopup::kName, game::BuyPlaysPopup::kName}) {
        SCOPED_TRACE(name);
        OfferPopup* p = open(name);
        ASSERT_EQ(p->offers().size(), 4u);
        // Both overlays have their invite offer under a key that begins with these six letters, so
        // one check serves the two of them. It has moved from position 3 to 2.
        EXPECT_EQ(p->offers()[2].textKey.substr(0, 6), "invite");
        // One spacing between the connect and invite rows means the gap has closed; a row left
        // blank would make it two.
        EXPECT_DOUBLE_EQ(p->offerText(2)->y - p->offerText(1)->y, OfferPopup::kOfferSpacing);
        rig->headless().back();
        ASSERT_TRUE(closesWithin(700));
    }
}

TEST_F(OffersTest, TheInstallOfferRefillsPlaysAndIsDimmedForTenHoursOfDeviceTime) {
    // A backend that takes the reward's report (one that cannot be reached would end in a
    // lost network and a rebuild of the home screen, at a time the transport decides).
    fixtures::GameRigOptions options;
    options.backendUp = true;
    start(options);
    // With a single play left, the full count checked after the tap shows that the offer refilled
    // it.
    rig->profile().numPlays = 1;
    rig->profile().playTimestamp = rig->game().utcTime().getUtcTime();
    OfferPopup* p = open(game::BuyPlaysPopup::kName);
    ASSERT_EQ(p->offers()[2].textKey, "installGameForPlays");
    ASSERT_TRUE(p->offers()[2].enabled);
    rig->tap(p->offerButton(2));
    ASSERT_TRUE(closesWithin(600));
    // The overlay only leaves a flag behind. The home screen needs a frame of its own after the
    // closing to act on it.
    rig->headless().frame();
    // Carried out by the home screen: the store page opened, plays full at once.
    EXPECT_EQ(rig->profile().numPlays, rig->profile().maxPlays);
    // The missing flag shows that the home screen has taken it up, so the same tap is not rewarded
    // a second time.
    EXPECT_FALSE(rig->platform().scenes().flag("installApp").has_value());
    EXPECT_GT(rig->profile().installedTime, 0);
    // The report travels over the network and arrives some time after the reward, so it is waited
    // for. The advance that follows leaves time for the answer to be handled before the next
    // overlay opens.
    ASSERT_TRUE(rig->runUntil([&] { return rig->stub()->requestsFor("installApp").size() == 1; }, 3000));
    rig->headless().advance(100);

    // The time of the install is kept in the profile, so an offer taken in the plays overlay is
    // dimmed in the coins overlay as well.
    for (const char* name : {game::BuyCoinsPopup::kName, game::BuyPlaysPopup::kName}) {
        p = open(name);
        EXPECT_FALSE(p->offers()[2].enabled) << name;
        rig->headless().back();
        ASSERT_TRUE(closesWithin(700));
    }
    // Ten hours are 36000 seconds. The shifts add up: after 35998 the offer is still dimmed, and 3
    // more make 36001, just past the limit. Staying off the exact limit keeps both checks clear.
    rig->shiftWallClock(36000 - 2);
    p = open(game::BuyCoinsPopup::kName);
    EXPECT_FALSE(p->offers()[2].enabled);
    rig->headless().back();
    ASSERT_TRUE(closesWithin(700));
    rig->shiftWallClock(3);
    p = open(game::BuyCoinsPopup::kName);
    EXPECT_TRUE(p->offers()[2].enabled);
}

TEST_F(OffersTest, RatedDimsRateInBothAndTheDimmedButtonDoesNothing) {
    rig->profile().hasRated = true;
    for (const char* name : {game::BuyCoinsPopup::kName, game::BuyPlaysPopup::kName}) {
        SCOPED_TRACE(name);
        OfferPopup* p = open(name);
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(enabled(*p)[0]);
        const int clicks = rig->clicks();
        rig->tap(p->offerButton(0));
        // A tap on an enabled button closes the overlay within 600, so after 700 a closing would
        // have shown.
        rig->headless().advance(700);
        EXPECT_EQ(rig->clicks(), clicks);  // no click, no squeeze, no closing
        EXPECT_DOUBLE_EQ(p->offerButton(0)->xScale, 1);
        EXPECT_EQ(rig->overlay(), name);
        EXPECT_TRUE(rig->platform().actions().ratingPopups().empty());
        rig->headless().back();
        ASSERT_TRUE(closesWithin(700));
    }
}

TEST_F(OffersTest, ConnectedDimsConnectAndEnablesInvite) {
    // Not connected: connect yes, invite no (rate, connect, install, invite, no thanks).
    OfferPopup* p = open(game::BuyCoinsPopup::kName);
    EXPECT_EQ(enabled(*p), (std::vector<bool>{true, true, true, false, true}));
    rig->headless().back();
    ASSERT_TRUE(closesWithin(700));
    p = open(game::BuyPlaysPopup::kName);
    EXPECT_EQ(enabled(*p), (std::vector<bool>{true, true, true, false, true}));
    rig->headless().back();
    ASSERT_TRUE(closesWithin(700));

    // Set while no overlay is up, so that the overlays opened from here on are built with it.
    rig->profile().usingFacebook = true;
    p = open(game::BuyCoinsPopup::kName);
    EXPECT_EQ(enabled(*p), (std::vector<bool>{true, false, true, true, true}));
    // The coins overlay greys its dimmed texts; the plays overlay only fades them.
    EXPECT_EQ(p->offerText(1)->line(0)->color().r, 150);
    EXPECT_DOUBLE_EQ(p->offerText(1)->alpha, OfferPopup::kDimmedOpacity);
    rig->headless().back();
    ASSERT_TRUE(closesWithin(700));
    p = open(game::BuyPlaysPopup::kName);
    EXPECT_EQ(enabled(*p), (std::vector<bool>{true, false, true, true, true}));
    EXPECT_EQ(p->offerText(1)->line(0)->color().r, 255);
    EXPECT_DOUBLE_EQ(p->offerText(1)->alpha, OfferPopup::kDimmedOpacity);
}

TEST_F(OffersTest, AnEmptyIdDimsConnectInTheCoinsOverlayOnly) {
    // usingFacebook is left alone, so the id is the only thing that can make the two overlays
    // differ here.
    rig->profile().fbuid = "";
    OfferPopup* p = open(game::BuyCoinsPopup::kName);
    EXPECT_FALSE(enabled(*p)[1]);
    rig->headless().back();
    ASSERT_TRUE(closesWithin(700));
    p = open(game::BuyPlaysPopup::kName);
    EXPECT_TRUE(enabled(*p)[1]);
}

TEST_F(OffersTest, BackKeyCloseButtonAndTheLastOfferGiveNothing) {
    // Taken once before the loop, so the comparison at the end covers all six closings, three in
    // each overlay.
    const int64_t plays = rig->profile().numPlays;
    const int64_t coins = rig->profile().numCoins;
    for (const char* name : {game::BuyCoinsPopup::kName, game::BuyPlaysPopup::kName}) {
        SCOPED_TRACE(name);
        // Back key: at once, without a click.
        OfferPopup* p = open(name);
        int clicks = rig->clicks();
        rig->headless().back();
        EXPECT_EQ(rig->clicks(), clicks);
        ASSERT_TRUE(closesWithin(600));
        // Close button: a click, then closed 550 ms later.
        p = open(name);
        clicks = rig->clicks();
        rig->tap(p->closeButton());
        EXPECT_EQ(rig->clicks(), clicks + 1);
        ASSERT_TRUE(closesWithin(600));
        // The last offer.
        p = open(name);
        rig->tap(p->offerButton(p->offers().size() - 1));
        // The count still dates from before the close button was tapped: one click for that button
        // and one for this offer make two. Opening the overlay again adds none.
        EXPECT_EQ(rig->clicks(), clicks + 2);
        ASSERT_TRUE(closesWithin(600));
        EXPECT_TRUE(flagsSet().empty());
    }
    EXPECT_EQ(rig->profile().numPlays, plays);
    EXPECT_EQ(rig->profile().numCoins, coins);
}

TEST_F(OffersTest, EachOfferLeavesItsOwnFlag) {
    // connected has to suit the offer: connect is dimmed for a connected player and invite for one
    // who is not, and a dimmed button would leave no flag at all.
    struct Case {
        const char* overlay;
        size_t offer;
        bool connected;
        const char* flag;
    };
    const Case cases[] = {
        {game::BuyCoinsPopup::kName, 1, false, "connectToFbForCoins"},
        {game::BuyCoinsPopup::kName, 2, false, "installAppForCoins"},
        {game::BuyCoinsPopup::kName, 3, true, "inviteFriendsForCoins"},
        {game::BuyPlaysPopup::kName, 1, false, "connectToFB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        rig->profile().usingFacebook = c.connected;
        OfferPopup* p = open(c.overlay);
        // Read before the screen beneath acts on (and clears) the flags.
        rig->tap(p->offerButton(c.offer));
        // Comparing the whole list also proves that no second flag was set along with the expected
        // one.
        EXPECT_EQ(flagsSet(), std::vector<std::string>{c.flag});
        // Removed by hand before the overlay closes, so that the home screen does not carry out
        // the offer and the next case starts without flags.
        rig->platform().scenes().clearFlag(c.flag);
        ASSERT_TRUE(closesWithin(600));
    }
}

TEST_F(OffersTest, RatingWhereTheDeviceHasNoRatingPageGivesNothing) {
    OfferPopup* p = open(game::BuyCoinsPopup::kName);
    rig->tap(p->offerButton(0));
    EXPECT_TRUE(flagsSet().empty());
    ASSERT_TRUE(closesWithin(600));
    EXPECT_FALSE(rig->profile().hasRated);
    p = open(game::BuyPlaysPopup::kName);
    // Lowered to 1 because a refill given by mistake would not show on a full count.
    const int64_t plays = rig->profile().numPlays = 1;
    rig->tap(p->offerButton(0));
    ASSERT_TRUE(closesWithin(600));
    EXPECT_EQ(rig->profile().numPlays, plays);
    EXPECT_FALSE(rig->profile().hasRated);
}

TEST_F(OffersTest, WithAdsShownTheDialogSitsHigher) {
    OfferPopup* p = open(game::BuyPlaysPopup::kName);
    // y grows downwards, so -25 lies above the 0 that the dialog takes once ads are removed.
    EXPECT_DOUBLE_EQ(p->panel().y, -25);
    rig->headless().back();
    ASSERT_TRUE(closesWithin(700));
    rig->profile().adsRemoved = true;
    p = open(game::BuyPlaysPopup::kName);
    EXPECT_DOUBLE_EQ(p->panel().y, 0);
}
