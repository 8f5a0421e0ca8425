/*
 * Drives a SceneManager on a real Stage with scenes that append their hook calls to one shared
 * string, so a single comparison checks both which hooks ran and in what order. Scene and overlay
 * changes are only queued when asked for, and applyPending carries them out; the tests therefore
 * ask, apply, compare, and clear the string before the next step. createScene and the outcome
 * flags take effect at once. Touches sent through the stage show which scene's view can be
 * reached.
 */
#include "engine/scene/scene_manager.hpp"

#include <gtest/gtest.h>

#include "engine/core/log.hpp"
#include "engine/display/rect.hpp"
#include "engine/display/stage.hpp"

using namespace engine;

namespace {
struct LevelParams {
    int level = 0;
    int startingScore = 0;
};

// Writes every hook call into a shared journal, and has a full-screen touch target.
struct Journal : Scene {
    // Refers to the fixture's string, which must outlive the scene; sharing it is what makes the
    // order between different scenes visible.
    std::string& log;
    std::function<void(Journal&)> onEntered;
    int touches = 0;
    explicit Journal(std::string& l) : log(l) {}
    void created() override {
        log += name() + ".created;";
        auto* r = view().add<Rect>(320, 480);
        r->x = 160;
        r->y = 240;
        r->onTouch([this](const TouchEvent& e) {
            // Counts only the began phase, so a began and ended pair adds one.
            if (e.phase == TouchPhase::began) ++touches;
            return true;
        });
    }
    void entered() override {
        log += name() + ".entered";
        // Null when the scene was entered without LevelParams, so the entry then has no number:
        // "home.entered;" against "bonus.entered(1);" for level 1.
        if (auto* p = params<LevelParams>()) log += "(" + std::to_string(p->level) + ")";
        log += ";";
        // Runs after the entry is written, so whatever the callback sets off is logged behind this
        // scene's own "entered".
        if (onEntered) onEntered(*this);
    }
    void left() override { log += name() + ".left;"; }
    void overlayBegan(const std::string& o) override { log += name() + ".began(" + o + ");"; }
    void overlayEnded(const std::string& o) override { log += name() + ".ended(" + o + ");"; }
};

// Member order matters: stage and log are declared before scenes, so they are built first and
// destroyed after the manager and the scenes it owns.
struct Fixture : ::testing::Test {
    Stage stage;
    std::string log;
    SceneManager scenes{stage.root()};
    std::map<std::string, Journal*> made;
    Fixture() {
        for (const char* n : {"home", "bonus", "pause", "quit"}) {
            scenes.registerScene(n, [this, n]() {
                auto s = std::make_unique<Journal>(log);
                // A borrowed pointer, taken before ownership passes to the manager. A name has no
                // entry until its scene is created, and made[...] on such a name yields null.
                made[n] = s.get();
                return s;
            });
        }
    }
};
using SceneManagerTest = Fixture;
}  // namespace

TEST_F(SceneManagerTest, GotoCreatesLeavesAndEntersInOrderAtTheFrameBoundary) {
    scenes.gotoScene("home");
    EXPECT_EQ(log, "");  // nothing until the frame boundary
    scenes.applyPending();
    EXPECT_EQ(log, "home.created;home.entered;");
    log.clear();
    scenes.gotoScene("bonus", LevelParams{.level = 1, .startingScore = 0});
    scenes.applyPending();
    // The new scene is created before the old one is left, and entered last.
    EXPECT_EQ(log, "bonus.created;home.left;bonus.entered(1);");
    EXPECT_EQ(scenes.currentName(), "bonus");
    EXPECT_TRUE(made["bonus"]->view().isVisible);
    EXPECT_FALSE(made["home"]->view().isVisible);
    log.clear();
    scenes.gotoScene("home");  // exists already: no second created
    scenes.gotoScene("home");  // already shown by then: nothing
    scenes.applyPending();
    EXPECT_EQ(log, "bonus.left;home.entered;");
}

TEST_F(SceneManagerTest, CreateSceneBuildsWithoutShowing) {
    EXPECT_TRUE(scenes.createScene("bonus", LevelParams{.level = 3}));
    // Logged without applyPending; level 3 does not appear because only entered() writes it.
    EXPECT_EQ(log, "bonus.created;");
    EXPECT_FALSE(made["bonus"]->view().isVisible);
    EXPECT_EQ(scenes.current(), nullptr);
    LogCapture cap;
    EXPECT_FALSE(scenes.createScene("nowhere"));
    EXPECT_TRUE(cap.contains("nowhere"));
}

TEST_F(SceneManagerTest, OverlayEventsAndModality) {
    scenes.gotoScene("home");
    scenes.applyPending();
    stage.touch(TouchPhase::began, 100, 100);
    stage.touch(TouchPhase::ended, 100, 100);
    EXPECT_EQ(made["home"]->touches, 1);
    log.clear();

    scenes.showOverlay("pause");
    scenes.applyPending();
    // The overlay is entered before the scene beneath hears that it began; on hiding, it is
    // likewise left before that scene hears that it ended.
    EXPECT_EQ(log, "pause.created;pause.entered;home.began(pause);");
    EXPECT_EQ(scenes.overlayName(), "pause");
    // The overlay's own view here takes touches; but even where it has nothing, the scene
    // beneath gets none.
    made["pause"]->view().child(0)->isVisible = false;
    stage.touch(TouchPhase::began, 100, 100);
    stage.touch(TouchPhase::ended, 100, 100);
    EXPECT_EQ(made["home"]->touches, 1);
    made["pause"]->view().child(0)->isVisible = true;
    stage.touch(TouchPhase::began, 100, 100);
    stage.touch(TouchPhase::ended, 100, 100);
    EXPECT_EQ(made["pause"]->touches, 1);

    log.clear();
    scenes.setFlag("quitGame", true);
    scenes.hideOverlay();
    scenes.applyPending();
    EXPECT_EQ(log, "pause.left;home.ended(pause);");
    EXPECT_EQ(scenes.overlay(), nullptr);
    EXPECT_EQ(scenes.flag("quitGame"), true);
    stage.touch(TouchPhase::began, 100, 100);
    EXPECT_EQ(made["home"]->touches, 2);  // reachable again
}

TEST_F(SceneManagerTest, OneOverlayAtATimeAndGotoHidesIt) {
    scenes.gotoScene("home");
    scenes.showOverlay("pause");
    scenes.applyPending();
    log.clear();
    scenes.showOverlay("quit");
    scenes.applyPending();
    // The first overlay is closed completely, including the notice to home, before the second is
    // even created.
    EXPECT_EQ(log, "pause.left;home.ended(pause);quit.created;quit.entered;home.began(quit);");
    log.clear();
    scenes.gotoScene("bonus");
    scenes.applyPending();
    EXPECT_EQ(log, "quit.left;home.ended(quit);bonus.created;home.left;bonus.entered;");
    // An overlay shown again is entered again, but not created again.
    log.clear();
    scenes.showOverlay("pause");
    scenes.applyPending();
    EXPECT_EQ(log, "pause.entered;bonus.began(pause);");
}

TEST_F(SceneManagerTest, ChangesAskedForInHooksWaitForTheBoundaryAndKeepOrder) {
    scenes.registerScene("game", [this]() {
        auto s = std::make_unique<Journal>(log);
        // Asked for while applyPending is still running; that same call goes on to show the
        // overlay, but only after game's own entry is finished.
        s->onEntered = [](Journal& j) { j.scenes().showOverlay("pause"); };
        return s;
    });
    scenes.gotoScene("game");
    scenes.applyPending();
    EXPECT_EQ(log, "game.created;game.entered;pause.created;pause.entered;game.began(pause);");
    EXPECT_FALSE(scenes.hasPending());
}

TEST_F(SceneManagerTest, OutcomeFlagsSetReadAndClear) {
    // An unset flag reads as nullopt, which is distinct from one set to false.
    EXPECT_EQ(scenes.flag("ratedGame"), std::nullopt);
    scenes.setFlag("ratedGame", false);
    EXPECT_EQ(scenes.flag("ratedGame"), false);
    scenes.setFlag("ratedGame", true);
    EXPECT_EQ(scenes.flag("ratedGame"), true);
    scenes.clearFlag("ratedGame");
    EXPECT_EQ(scenes.flag("ratedGame"), std::nullopt);
}
