/*
 * Drives a button through a real stage with scripted touches and pointer positions, and checks
 * which callbacks fire and which look it shows. The fixture writes a small image to a temporary
 * folder, loads it through the resources and puts one counting button on the stage; the tests then
 * feed the stage, which routes input to the button. Hover tests also draw the stage in software
 * and compare a pixel. One separate test covers the order in which key handlers are asked.
 */
#include "engine/input/button.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/display/image.hpp"
#include "engine/display/rect.hpp"
#include "engine/display/soft_renderer.hpp"
#include "engine/display/resources.hpp"
#include "engine/display/stage.hpp"
#include "engine/display/text.hpp"
#include "engine/input/keys.hpp"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// Members are destroyed in reverse order, so the stage and the button on it go before the
// resources the button was built with.
struct ButtonTest : ::testing::Test {
    // The process id keeps test processes running side by side out of each other's folders.
    fs::path root = fs::temp_directory_path() / ("quillow-button-" + std::to_string(::getpid()));
    std::unique_ptr<Resources> res;
    Stage stage;
    int presses = 0, releases = 0;
    // Points into the stage's tree; a test that removes the button must not use it afterwards.
    Button* button = nullptr;
    void SetUp() override {
        fs::create_directories(root / "assets/images");
        Bitmap b(10, 10);
        b.fill({200, 100, 0, 255});
        // The image has to be on disk before the button that names it is made. A fatal failure
        // here also skips the test body, so no test runs with a null button.
        ASSERT_TRUE(Resources::savePng(b, root / "assets/images/blankButton.png"));
        res = std::make_unique<Resources>(root, 1);
        button = stage.root().add<Button>(*res, ButtonOptions{.defaultFile = "assets/images/blankButton.png",
                                                              .width = 140,
                                                              .height = 48,
                                                              .label = "PLAY",
                                                              .onPress = [this](Button&) { ++presses; },
                                                              .onRelease = [this](Button&) { ++releases; }});
        button->x = 160;
        button->y = 240;  // spans 90..230 x 216..264
    }
    void TearDown() override { fs::remove_all(root); }
};
}  // namespace

TEST_F(ButtonTest, FiresOnReleaseInsideOnly) {
    EXPECT_EQ(button->label(), "PLAY");
    EXPECT_NEAR(button->width(), 140, 1e-9);
    stage.touch(TouchPhase::began, 100, 220);
    EXPECT_TRUE(button->isPressed());
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 0);  // not on the way down
    // Comes up near the opposite corner from the press: a release counts anywhere within the
    // bounds, not just where the touch began.
    stage.touch(TouchPhase::ended, 220, 260);
    EXPECT_EQ(releases, 1);
    EXPECT_FALSE(button->isPressed());

    // Slides off, comes up outside: nothing; the pressed look follows the finger.
    stage.touch(TouchPhase::began, 160, 240);
    // x = 300 is past the right edge at 230, yet the button still hears of the move because the
    // touch began on it.
    stage.touch(TouchPhase::moved, 300, 240);
    EXPECT_FALSE(button->isPressed());
    stage.touch(TouchPhase::moved, 170, 240);
    EXPECT_TRUE(button->isPressed());
    stage.touch(TouchPhase::moved, 300, 240);
    stage.touch(TouchPhase::ended, 300, 240);
    EXPECT_EQ(releases, 1);

    // Outside from the start: the button never hears of it.
    stage.touch(TouchPhase::began, 20, 20);
    stage.touch(TouchPhase::ended, 160, 240);
    // Two presses came from the two touches that began on the button; sliding back on restored the
    // pressed look without counting as another.
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(releases, 1);
}

TEST_F(ButtonTest, ScaledAndDisabledButtons) {
    button->xScale = button->yScale = 0.5;  // now 70 x 24 about the centre
    // Inside at full size, but the halved button spans only 125..195 x 228..252, so hit testing
    // must follow the scale.
    stage.touch(TouchPhase::began, 100, 240);
    EXPECT_EQ(presses, 0);
    stage.touch(TouchPhase::began, 190, 250);
    stage.touch(TouchPhase::ended, 190, 250);
    EXPECT_EQ(releases, 1);
    button->setEnabled(false);
    stage.touch(TouchPhase::began, 160, 240);
    stage.touch(TouchPhase::ended, 160, 240);
    EXPECT_EQ(releases, 1);
}

TEST_F(ButtonTest, TheActionMayRemoveTheButton) {
    // Replaces the fixture's counting action, so one release adds one, not two. It counts first
    // and uses neither the button nor its captures after the removal.
    button->setOnRelease([this](Button& b) {
        ++releases;
        b.removeSelf();
    });
    stage.touch(TouchPhase::began, 160, 240);
    stage.touch(TouchPhase::ended, 160, 240);
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(stage.root().numChildren(), 0u);
}

TEST(Keys, HandlersInOrderUntilOneTakesTheKey) {
    Keys keys;
    std::string got;
    auto a = keys.onKey([&](const KeyEvent& e) {
        got += "a" + e.keyName + ";";
        // Taking "back" ends the dispatch before the second handler, hence no "bback;" in the text
        // below; "volumeUp" is refused here and reaches both.
        return e.keyName == "back";
    });
    auto b = keys.onKey([&](const KeyEvent& e) {
        got += "b" + e.keyName + ";";
        return false;
    });
    EXPECT_TRUE(keys.dispatch({"back", KeyEvent::Phase::up}));
    EXPECT_FALSE(keys.dispatch({"volumeUp", KeyEvent::Phase::down}));
    EXPECT_EQ(got, "aback;avolumeUp;bvolumeUp;");
}

TEST_F(ButtonTest, ARestingMousePointerLightsTheButtonUnderIt) {
    SoftRenderer r(320, 480);
    // Redraws the stage before reading, so each call sees the button's present look rather than an
    // earlier frame.
    auto pixel = [&](double x, double y) {
        stage.draw(r);
        return r.target().at(static_cast<int>(x), static_cast<int>(y));
    };
    const Color plain = pixel(100, 220);
    EXPECT_FALSE(button->isLit());

    // Touches alone (a phone) never light it, down or up.
    stage.touch(TouchPhase::began, 160, 240);
    stage.touch(TouchPhase::ended, 160, 240);
    EXPECT_FALSE(button->isHovered());
    EXPECT_EQ(pixel(100, 220), plain);

    stage.setPointer(Point{100, 220});
    EXPECT_TRUE(button->isHovered());
    EXPECT_TRUE(button->isLit());
    const Color lit = pixel(100, 220);
    // The image is {200, 100, 0}, which leaves red and green room to brighten.
    EXPECT_GT(lit.r, plain.r);
    EXPECT_GT(lit.g, plain.g);

    // Pressed, it shows the pressed look instead; released, it lights again.
    stage.touch(TouchPhase::began, 100, 220);
    EXPECT_FALSE(button->isLit());
    stage.touch(TouchPhase::ended, 100, 220);
    EXPECT_TRUE(button->isLit());

    // Off the button, off the window, disabled: dark.
    stage.setPointer(Point{20, 20});
    EXPECT_FALSE(button->isHovered());
    EXPECT_EQ(pixel(100, 220), plain);
    stage.setPointer(Point{160, 240});
    stage.setPointer(std::nullopt);
    EXPECT_FALSE(button->isLit());
    stage.setPointer(Point{160, 240});
    button->setEnabled(false);
    EXPECT_FALSE(button->isLit());
    // The pointer has not moved since it was set over the button, so enabling alone must light it
    // again.
    button->setEnabled(true);
    EXPECT_TRUE(button->isLit());
}

TEST_F(ButtonTest, HoverGoesToWhatATouchWouldReachAndFollowsMovingObjects) {
    stage.setPointer(Point{160, 240});
    ASSERT_TRUE(button->isHovered());
    // A cover over the button (an overlay's tint) takes the touches there: no hover beneath.
    auto* cover = stage.root().add<Rect>(320, 480);
    cover->anchorX = cover->anchorY = 0;
    cover->isHitTestable = true;
    // Fully transparent, yet still hit testable: what counts is who would take the touch, not what
    // can be seen.
    cover->alpha = 0;
    cover->onTouch([](const TouchEvent&) { return true; });
    stage.updateHover();
    EXPECT_FALSE(button->isHovered());
    cover->removeSelf();
    stage.updateHover();
    EXPECT_TRUE(button->isHovered());
    EXPECT_EQ(stage.hovered(), button);

    // The button slides away from a still pointer: the next update lets it go.
    button->x = 400;
    stage.updateHover();
    EXPECT_FALSE(button->isHovered());
    EXPECT_EQ(stage.hovered(), nullptr);

    // A hovered button that leaves the stage is simply forgotten.
    button->x = 160;
    stage.updateHover();
    ASSERT_TRUE(button->isHovered());
    button->removeSelf();
    EXPECT_EQ(stage.hovered(), nullptr);
    // Must cope with the hovered object having gone since the last update.
    stage.updateHover();
}
