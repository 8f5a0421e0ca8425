// Sharing a result on the social network, from the new-high-score overlay and from last
// week's final results, on a phone whose social client shows its dialogs: the feed dialog's
// fields exactly, and the overlay closing whatever the dialog's outcome, or at once when no
// dialog can open.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/app/platform.hpp"
#include "engine/input/button.hpp"
#include "engine/services/social_client.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/popups/finalScoresPopup.hpp"
#include "game/popups/newHighScore.hpp"
#include "game/scripts/lib_facebook.hpp"
#include "tests/fixtures/game_rig.hpp"

using fixtures::BackendAnswer;
using Json = engine::Json;
using Params = std::vector<std::pair<std::string, std::string>>;

namespace {

// Shares a score from two overlays through the simulated social client, compares the recorded
// dialog field by field, and watches when the overlay goes. ShareRig gives the backend its weekly
// table before the game starts, then puts a social player into the profile. logIn() opens the
// publishing session, without which the phone shows no dialog. A case then shows an overlay, taps
// its share button by name and answers the dialog, which lets the overlay close. The device made
// here is the default one, with an access token for the login.
engine::DeviceProfile androidPhone() {
    return fixtures::GameRigOptions::androidPhone(
        {{"accessToken", "ShortLivedShareTestTokenQ2w9"}});
}

struct ShareRig {
    explicit ShareRig(engine::DeviceProfile device = androidPhone()) : rig({.device = std::move(device), .backendUp = true}) {
        // Stubbed before start(), so the answer is ready whenever the game asks. Quinn is listed
        // second although 1234567 is more than 900000, and the final result story says "2nd
        // position": the place comes from the order of the rows, not from comparing scores.
        rig.stub()->on("getHighScoresWithTimeNoNewScore",
                       BackendAnswer::payload(Json::array(
                           {{{"fbuid", "1"}, {"first_name", "Ann"}, {"last_name", "A"}, {"highScore", 900000}},
                            {{"fbuid", "100000111222333"}, {"first_name", "Quinn"}, {"last_name", "Tester"},
                             {"highScore", 1234567}}})));
        rig.start();
        EXPECT_TRUE(rig.runUntilScene("homeScreen", 5000));
        game::PlayerDetails& p = *rig.game().playerDetails();
        p.usingFacebook = true;
        // The same id as in the stubbed table's second row, which makes that row the player's own.
        p.fbuid = "100000111222333";
        p.showScoresWeek = 682;
    }
    void logIn() {
        bool done = false;
        // The event is not looked at: done only says that the callback came, and isLoggedIn()
        // below decides whether the login worked.
        rig.game().libFacebook()->loginForPublishing([&](const game::FacebookEvent&) { done = true; });
        ASSERT_TRUE(rig.runUntil([&] { return done; }, 1000));
        ASSERT_TRUE(rig.game().libFacebook()->isLoggedIn());
    }
    std::string overlay() { return rig.platform().scenes().overlayName(); }
    void tapNamed(const char* name) {
        const auto found = rig.headless().findNamed(name);
        // Exactly one match is required, so a tap cannot land on another object that bears the
        // same name.
        ASSERT_EQ(found.size(), 1u) << name;
        rig.headless().tap(found[0].centre().x, found[0].centre().y);
    }
    engine::SocialClient& social() { return rig.platform().social(); }
    // Params is a vector of pairs, so comparing with this story checks the order of the fields as
    // well as their names and values.
    Params storyOf(const std::string& name, const std::string& description) {
        const game::BuildSettings& s = rig.game().buildSettings();
        return {{"app_id", s.fbAppId},
                {"link", s.facebookWebUrl + "/apps/application.php?id=" + s.fbAppId},
                {"name", name},
                {"picture", s.gameIconUrl},
                {"description", description}};
    }

    fixtures::GameRig rig;
};

TEST(Share, TheNewHighScoreGoesOutAsAFeedStoryAndACancelledDialogStillCloses) {
    for (const bool post : {false, true}) {
        SCOPED_TRACE(post ? "posted" : "cancelled");
        ShareRig s;
        s.logIn();
        s.rig.platform().scenes().showOverlay(game::NewHighScore::kName,
                                              game::NewHighScoreParams{.highScore = 1234567, .localPosition = 1});
        // Gives the overlay time to arrive, since the tap goes to wherever the button's centre is
        // at that moment.
        s.rig.headless().advance(600);
        s.tapNamed("facebookShareButton");
        ASSERT_TRUE(s.rig.runUntil([&] { return s.social().dialogShowing(); }, 1000));
        ASSERT_EQ(s.social().dialogHistory().size(), 1u);
        const engine::SocialDialogRecord& dialog = s.social().dialogHistory()[0];
        EXPECT_EQ(dialog.type, "feed");
        EXPECT_EQ(dialog.params, s.storyOf("Quillow Bingo New High Score",
                                           "I just scored 1,234,567 on Quillow Bingo ... beat that!!"));
        // Far longer than the 500 ms allowed for closing below, so an overlay that did not wait
        // for the dialog would be gone by now.
        s.rig.headless().advance(2000);
        EXPECT_EQ(s.overlay(), game::NewHighScore::kName) << "waits for the dialog";

        // False cancels the dialog and true posts the story; the overlay must close either way.
        s.social().answerDialog(post);
        ASSERT_TRUE(s.rig.runUntil([&] { return s.overlay().empty(); }, 500));
    }
}

TEST(Share, TheFinalResultGoesOutAsAFeedStoryAndClosesTheOverlayWhenTheDialogEnds) {
    for (const bool post : {false, true}) {
        SCOPED_TRACE(post ? "posted" : "cancelled");
        ShareRig s;
        s.logIn();
        s.rig.platform().scenes().showOverlay(game::FinalScoresPopup::kName);
        // The frame lets the overlay come up before it is fetched and cast.
        s.rig.headless().frame();
        auto* popup = dynamic_cast<game::FinalScoresPopup*>(s.rig.platform().scenes().overlay());
        ASSERT_NE(popup, nullptr);
        // The story takes the first name, place and score from the stubbed table, so the share
        // button is tapped only after the popup has stopped waiting.
        ASSERT_TRUE(s.rig.runUntil([&] { return !popup->waiting(); }, 3000));
        s.rig.headless().advance(600);
        s.tapNamed("share");
        ASSERT_TRUE(s.rig.runUntil([&] { return s.social().dialogShowing(); }, 500));
        ASSERT_EQ(s.social().dialogHistory().size(), 1u);
        const engine::SocialDialogRecord& dialog = s.social().dialogHistory()[0];
        EXPECT_EQ(dialog.type, "feed");
        EXPECT_EQ(dialog.params,
                  s.storyOf("Quillow Bingo Final Result",
                            "Quinn did fantastically well to achieve 2nd position amongst their friends in Quillow "
                            "Bingo with a score of 1,234,567. Think you can beat them this week?"));
        // The overlay waits for the dialog.
        s.rig.headless().advance(1500);
        EXPECT_EQ(s.overlay(), game::FinalScoresPopup::kName);

        s.social().answerDialog(post);
        ASSERT_TRUE(s.rig.runUntil([&] { return s.overlay().empty(); }, 1000));
    }
}

TEST(Share, WhenNoDialogCanOpenTheOverlaysCloseAtOnce) {
    // Two separate reasons for no dialog: the simulator is logged in but its client opens none,
    // while the phone could open one but has no session.
    const struct {
        const char* name;
        engine::DeviceProfile device;
        bool logIn;
    } cases[] = {
        {"the simulator", fixtures::GameRigOptions::englishSimulator(), true},
        {"no session", androidPhone(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShareRig s(c.device);
        if (c.logIn) s.logIn();
        s.rig.platform().scenes().showOverlay(game::NewHighScore::kName, game::NewHighScoreParams{.highScore = 10});
        s.rig.headless().advance(600);
        s.tapNamed("facebookShareButton");
        ASSERT_TRUE(s.rig.runUntil([&] { return s.overlay().empty(); }, 800));
        // The history keeps dialogs that have ended too, so an empty one shows that none was
        // opened at any time, not just that none is showing now.
        EXPECT_TRUE(s.social().dialogHistory().empty());

        // Uses the same rig again, which works because the first overlay has closed; the history
        // checked at the end covers both shares.
        s.rig.platform().scenes().showOverlay(game::FinalScoresPopup::kName);
        s.rig.headless().advance(1000);
        s.tapNamed("share");
        ASSERT_TRUE(s.rig.runUntil([&] { return s.overlay().empty(); }, 800));
        EXPECT_TRUE(s.social().dialogHistory().empty());
    }
}

}  // namespace
