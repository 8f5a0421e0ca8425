// The rate-or-like request in the whole game on the headless runner: the three modes and
// their texts, the tick's flag and the cross's none, no click on either, the back key doing
// nothing, and the offer style's slide and hide.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/platform.hpp"
#include "engine/audio/recording_audio.hpp"
#include "engine/display/rect.hpp"
#include "engine/input/button.hpp"
#include "game/game.hpp"
#include "game/popups/rateOrLike.hpp"
#include "tests/fixtures/game_rig.hpp"

using game::RateOrLike;
using game::RateOrLikeParams;

namespace {

// Opens the request as an overlay in the running game, drives it with simulated time and touches,
// and reads the scene flags it leaves behind. open() has to come first: it stores the popup and
// the opening time, which the button taps and at() depend on. Most checks then wait for the slide
// to end, tap a button, and follow the overlay until it has gone. The flags outlive the overlay,
// so they can be read both before and after it closes.
struct RequestRig {
    RequestRig() {
        rig.start();
        EXPECT_TRUE(rig.runUntilScene("homeScreen", 5000));
    }
    engine::SceneManager& scenes() { return rig.platform().scenes(); }
    bool up() { return scenes().overlayName() == RateOrLike::kName; }
    // The cast to a reference throws std::bad_cast if the platform's audio is not the recording
    // one.
    engine::RecordingAudio& audio() { return dynamic_cast<engine::RecordingAudio&>(rig.platform().audio()); }

    void open(RateOrLikeParams params) {
        scenes().showOverlay(RateOrLike::kName, params);
        // One frame runs before the popup is looked up, and openedAt is read after it, so at()
        // counts from the end of that frame.
        rig.headless().frame();
        openedAt = rig.now();
        popup = dynamic_cast<RateOrLike*>(scenes().overlay());
        ASSERT_NE(popup, nullptr);
    }
    // Advances only by what is left: opened at 1000 with the clock now at 1040, at(600) moves on
    // by 560. A moment already passed would give a negative step.
    void at(int64_t msAfterOpening) { rig.headless().advance(openedAt + msAfterOpening - rig.now()); }
    // Taps `button`; answers the time of the release.
    int64_t tap(engine::Button* button) {
        const engine::Bounds b = button->contentBounds();
        rig.headless().down((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
        // Read before up(), so any time that up() itself takes counts towards the wait the caller
        // measures.
        const int64_t releasedAt = rig.now();
        rig.headless().up((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
        return releasedAt;
    }
    // Tells a flag that is absent from one set to false: the first is left out, the second appears
    // as "likedUs=false". The names are asked in a fixed order, so the result does not depend on
    // the order of setting.
    std::vector<std::string> flags() {
        std::vector<std::string> set;
        for (const char* name : {RateOrLike::kRatedGame, RateOrLike::kLikedUs, RateOrLike::kLikedGame}) {
            if (auto f = scenes().flag(name)) set.push_back(std::string(name) + (*f ? "=true" : "=false"));
        }
        return set;
    }

    fixtures::GameRig rig;
    RateOrLike* popup = nullptr;
    int64_t openedAt = 0;
};

TEST(RateOrLike, EachRequestShowsItsTextsAndTheTickLeavesItsFlag) {
    const struct {
        const char* name;
        // More than one request may be true at once; the last two cases fix which wins: rate, then
        // like us, then like the game.
        RateOrLikeParams params;
        const char* title;
        const char* salesText;
        const char* flag;
    } cases[] = {
        {"rate", {.rateGame = true}, "Rate Game", "for 100 FREE coins", "ratedGame=true"},
        {"like us", {.likeUs = true}, "Like Veldmoss", "for 50 FREE coins", "likedUs=true"},
        {"like the game", {.likeGame = true}, "Like Quillow Bingo", "for 50 FREE coins", "likedGame=true"},
        {"rate before like us", {.rateGame = true, .likeUs = true, .likeGame = true}, "Rate Game",
         "for 100 FREE coins", "ratedGame=true"},
        {"like us before like the game", {.likeUs = true, .likeGame = true}, "Like Veldmoss",
         "for 50 FREE coins", "likedUs=true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RequestRig r;
        r.open(c.params);
        r.at(600);
        EXPECT_TRUE(r.rig.headless().findText(c.title));
        EXPECT_TRUE(r.rig.headless().findText(c.salesText));
        // Slid in over 500 ms, the tint at 0.7.
        EXPECT_NEAR(r.popup->panel().x, 0, 0.01);
        EXPECT_NEAR(r.popup->tint().alpha, 0.7, 0.01);

        // Forgets the sounds of the opening, so what is recorded from here belongs to the tap.
        r.audio().clear();
        const int64_t pressedAt = r.tap(r.popup->tickButton());
        // The flag is there as soon as the tap is over, while the overlay is still up.
        EXPECT_EQ(r.flags(), std::vector<std::string>{c.flag});
        EXPECT_TRUE(r.audio().played().empty()) << "no click on the request's buttons";
        EXPECT_DOUBLE_EQ(r.popup->tickButton()->xScale, 1) << "and no squeeze";
        // Subtracting the time already spent lands exactly 500 ms after the press. The overlay
        // must still be up then and gone within the next 100 ms, so closing falls between 500 and
        // 600 ms.
        r.rig.headless().advance(pressedAt + 500 - r.rig.now());
        EXPECT_TRUE(r.up());
        ASSERT_TRUE(r.rig.runUntil([&] { return !r.up(); }, 100)) << "hidden 550 ms after the press";
    }
}

TEST(RateOrLike, TheCrossLeavesNoFlagAndTheBackKeyDoesNothing) {
    RequestRig r;
    r.open({.likeGame = true});
    r.at(600);
    r.rig.headless().back();
    // Longer than the 550 ms a close takes, so a close begun by the back key would have finished
    // and been seen.
    r.rig.headless().advance(1000);
    EXPECT_TRUE(r.up()) << "the player must choose";
    EXPECT_TRUE(r.flags().empty());

    r.audio().clear();
    r.tap(r.popup->crossButton());
    r.rig.headless().advance(300);
    // Closing slides the panel out with an accelerating curve: still near the middle halfway.
    EXPECT_LT(r.popup->panel().x, 60);
    ASSERT_TRUE(r.rig.runUntil([&] { return !r.up(); }, 400));
    EXPECT_TRUE(r.flags().empty());
    EXPECT_TRUE(r.audio().played().empty());
}

TEST(RateOrLike, OpenedWithoutARequestItGoesAgainWithoutAFlag) {
    RequestRig r;
    r.open({});
    // No button is tapped here: the overlay has to leave by itself.
    ASSERT_TRUE(r.rig.runUntil([&] { return !r.up(); }, 800));
    EXPECT_TRUE(r.flags().empty());
}

TEST(RateOrLike, ItsTextsComeAnewOnEveryVisit) {
    RequestRig r;
    r.open({.rateGame = true});
    r.at(600);
    r.tap(r.popup->crossButton());
    // The first visit must be over before open() shows the overlay again and replaces the stored
    // popup and opening time.
    ASSERT_TRUE(r.rig.runUntil([&] { return !r.up(); }, 800));
    r.open({.likeUs = true});
    r.at(600);
    EXPECT_TRUE(r.rig.headless().findText("Like Veldmoss"));
    // The old title must be gone, which shows that the texts are replaced and not added to.
    EXPECT_FALSE(r.rig.headless().findText("Rate Game"));
    EXPECT_EQ(r.popup->mode(), RateOrLike::Mode::likeUs);
}

}  // namespace
