/*
 * Checks the display tree through a Stage: where objects lie, who gets a touch, what removal
 * cleans up and what ends up on screen. The stage's root owns the objects; insert() and add() hand
 * back plain pointers for the tests to work with. Touches are fed in by hand as began, moved and
 * ended at content coordinates, and tweens move only when the stage's tweens are updated. The
 * drawing tests render in software and read back single pixels.
 */
#include <gtest/gtest.h>

#include "engine/display/group.hpp"
#include "engine/display/rect.hpp"
#include "engine/display/soft_renderer.hpp"
#include "engine/display/stage.hpp"

using namespace engine;

namespace {
// Gives the object to the caller, who can keep it off the stage or move it into a group with
// insert().
std::unique_ptr<Rect> rect(double w, double h, double x, double y, double ax = 0.5, double ay = 0.5) {
    auto r = std::make_unique<Rect>(w, h);
    r->x = x;
    r->y = y;
    r->anchorX = ax;
    r->anchorY = ay;
    return r;
}
}  // namespace

TEST(DisplayObject, AnchorsPlaceTheBoxAroundThePosition) {
    struct Case {
        double ax, ay;
        // In the order xMin, yMin, xMax, yMax. The anchor is a fraction of the size: a box 40 wide
        // at x = 100 spans 80 to 120 with anchor 0.5, and 60 to 100 with anchor 1.
        Bounds expect;
    } cases[] = {
        {0.5, 0.5, {80, 180, 120, 220}},  // centre (the default)
        {0, 0, {100, 200, 140, 240}},     // top left
        {1, 1, {60, 160, 100, 200}},      // bottom right
        {0.5, 0, {80, 200, 120, 240}},    // top centre
    };
    for (const Case& c : cases) {
        auto r = rect(40, 40, 100, 200, c.ax, c.ay);
        Bounds b = r->contentBounds();
        EXPECT_NEAR(b.xMin, c.expect.xMin, 1e-9) << c.ax << "," << c.ay;
        EXPECT_NEAR(b.yMin, c.expect.yMin, 1e-9);
        EXPECT_NEAR(b.xMax, c.expect.xMax, 1e-9);
        EXPECT_NEAR(b.yMax, c.expect.yMax, 1e-9);
    }
}

TEST(DisplayObject, ScaleAndRotationTurnAboutTheAnchor) {
    auto r = rect(40, 20, 100, 100, 0, 0);
    r->rotation = 90;  // clockwise on screen: the box hangs to the left of its anchor
    // Relative to the anchor, the corner (40, 0) turns to (0, 40) and (0, 20) to (-20, 0). The box
    // therefore spans 80 to 100 across and 100 to 140 down.
    Bounds b = r->contentBounds();
    EXPECT_NEAR(b.xMin, 80, 1e-9);
    EXPECT_NEAR(b.xMax, 100, 1e-9);
    EXPECT_NEAR(b.yMin, 100, 1e-9);
    EXPECT_NEAR(b.yMax, 140, 1e-9);

    auto s = rect(40, 20, 100, 100);
    s->xScale = 2;
    s->yScale = 0.5;
    Bounds c = s->contentBounds();
    EXPECT_NEAR(c.width(), 80, 1e-9);
    EXPECT_NEAR(c.height(), 10, 1e-9);
    // The scaled box is 80 wide and still centred on 100, so it begins at 60.
    EXPECT_NEAR(c.xMin, 60, 1e-9);
}

TEST(DisplayObject, GroupsOffsetChildrenAndAnchorChildrenUsesTheirBox) {
    Stage stage;
    auto* g = stage.root().add<Group>();
    g->x = 50;
    g->y = 60;
    auto* r = g->insert(rect(20, 10, 0, 0, 0, 0));
    EXPECT_NEAR(r->contentBounds().xMin, 50, 1e-9);
    EXPECT_NEAR(g->width(), 20, 1e-9);
    g->anchorChildren = true;
    g->anchorX = 0.5;
    g->anchorY = 0;  // top centre of the children's box sits at the group's origin
    // The children's box is 20 wide, so centring it on the group's x of 50 moves its left edge to
    // 40.
    EXPECT_NEAR(r->contentBounds().xMin, 40, 1e-9);
    EXPECT_NEAR(r->contentBounds().yMin, 60, 1e-9);
}

TEST(DisplayObject, HitTestingGoesFrontToBackAndStopsAtABlockingGroup) {
    Stage stage;
    std::string got;
    auto* back = stage.root().insert(rect(100, 100, 50, 50));
    // The comma expression notes the call and then returns true, which marks the touch as handled.
    back->onTouch([&](const TouchEvent&) { return got += "back;", true; });
    auto* front = stage.root().insert(rect(20, 20, 50, 50));
    front->onTouch([&](const TouchEvent& e) {
        got += std::string(touchPhaseName(e.phase)) + ";";
        return false;  // lets the touch through to what lies beneath
    });
    stage.touch(TouchPhase::began, 50, 50);
    EXPECT_EQ(got, "began;back;");
    // Ends the touch, so that the next began is not part of the old one. What this appends to the
    // log is cleared below.
    stage.touch(TouchPhase::ended, 50, 50);

    got.clear();
    front->isVisible = false;  // hidden objects get nothing
    stage.touch(TouchPhase::began, 50, 50);
    EXPECT_EQ(got, "back;");
    stage.touch(TouchPhase::ended, 50, 50);

    got.clear();
    auto* modal = stage.root().add<Group>();
    // The group has neither children nor handlers, so the flag alone does the blocking.
    modal->blocksTouches = true;
    stage.touch(TouchPhase::began, 50, 50);
    EXPECT_EQ(got, "");  // nothing beneath a shown blocking group is reached
    modal->isVisible = false;
    stage.touch(TouchPhase::began, 50, 50);
    EXPECT_EQ(got, "back;");
}

TEST(DisplayObject, FocusKeepsTheTouchAndTapNeedsReleaseOnTheObject) {
    Stage stage;
    std::string got;
    auto* r = stage.root().insert(rect(20, 20, 50, 50));
    r->onTouch([&](const TouchEvent& e) { return got += std::string(touchPhaseName(e.phase)) + ";", true; });
    stage.touch(TouchPhase::began, 50, 50);
    // The box covers 40 to 60 both ways. By handling began the object took the focus, so later
    // phases reach it wherever they happen.
    stage.touch(TouchPhase::moved, 200, 200);  // far outside: still ours
    stage.touch(TouchPhase::ended, 200, 200);
    EXPECT_EQ(got, "began;moved;ended;");

    int taps = 0;
    auto* t = stage.root().insert(rect(20, 20, 150, 50));
    t->onTap([&](const TapEvent&) { return ++taps, true; });
    stage.touch(TouchPhase::began, 150, 50);
    // Moved by 2 units but still inside the box, which spans 140 to 160 across, so this counts as
    // a tap.
    stage.touch(TouchPhase::ended, 152, 52);
    stage.touch(TouchPhase::began, 150, 50);
    stage.touch(TouchPhase::ended, 250, 50);  // released elsewhere: no tap
    EXPECT_EQ(taps, 1);
}

TEST(DisplayObject, RemovalCancelsTweensHandlersAndFocus) {
    Stage stage;
    auto* g = stage.root().add<Group>();
    auto* r = g->insert(rect(20, 20, 50, 50));
    bool done = false;
    auto h = tween::to(r, {.x = 100}, {.time = 100, .onComplete = [&] { done = true; }});
    int calls = 0;
    r->onTouch([&](const TouchEvent&) {
        ++calls;
        return true;
    });
    stage.touch(TouchPhase::began, 50, 50);
    EXPECT_TRUE(stage.touchInProgress());
    g->removeSelf();  // the whole subtree goes
    EXPECT_FALSE(h.active());
    EXPECT_FALSE(stage.touchInProgress());
    // Both steps look for leftovers: a handler still registered would raise calls to 2, and a live
    // tween would be past its 100 ms and set done.
    stage.touch(TouchPhase::ended, 50, 50);
    stage.tweens().update(200);
    EXPECT_FALSE(done);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(stage.root().numChildren(), 0u);
}

TEST(DisplayObject, AHandlerMayRemoveItsOwnObject) {
    Stage stage;
    auto* r = stage.root().insert(rect(20, 20, 50, 50));
    int seen = 0;
    // The object goes while its own handler is running. The dispatch has to survive that and still
    // report the touch as handled, but must not leave the focus on an object that is gone.
    r->onTouch([r, &seen](const TouchEvent&) {
        ++seen;
        r->removeSelf();
        return true;
    });
    EXPECT_TRUE(stage.touch(TouchPhase::began, 50, 50));
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(stage.touchInProgress());
    EXPECT_EQ(stage.root().numChildren(), 0u);
}

TEST(DisplayObject, TweensOfObjectsNotYetOnTheStageStartWhenInserted) {
    Stage stage;
    stage.tweens().update(1000);
    auto r = rect(10, 10, 0, 0);
    // There is no host yet, so the update to 2000 below leaves x alone. The 100 ms count from the
    // insertion, which makes 2050 the halfway point.
    tween::to(r.get(), {.x = 100}, {.time = 100});
    stage.tweens().update(2000);
    EXPECT_EQ(r->x, 0);
    // r is empty after the move, so the object is reached through the returned pointer from here
    // on.
    auto* on = stage.root().insert(std::move(r));
    stage.tweens().update(2050);
    EXPECT_NEAR(on->x, 50, 1e-9);
}

TEST(DisplayObject, DrawOrderIsInsertionOrderAndToFrontChangesIt) {
    Stage stage;
    stage.background = colors::black;
    auto* red = stage.root().insert(rect(10, 10, 5, 5));
    red->setFillColor({255, 0, 0, 255});
    // Same size and place as the red one, so the pixel at (5, 5) shows whichever is drawn last.
    auto* blue = stage.root().insert(rect(10, 10, 5, 5));
    blue->setFillColor({0, 0, 255, 255});
    SoftRenderer r(10, 10);
    stage.draw(r);
    EXPECT_EQ(r.target().at(5, 5), (Color{0, 0, 255, 255}));
    red->toFront();
    stage.draw(r);
    EXPECT_EQ(r.target().at(5, 5), (Color{255, 0, 0, 255}));
    red->alpha = 0.5;
    stage.draw(r);
    Color c = r.target().at(5, 5);
    // Half of 255 is 127.5, and the tolerance of 1 allows for rounding either way.
    EXPECT_NEAR(c.r, 128, 1);
    EXPECT_NEAR(c.b, 127, 1);
}

TEST(DisplayObject, AStageDrawnIntoALargerWindowShowsNothingOutsideTheScreen) {
    // A 20 x 20 screen centred in a 40 x 30 output (bars left, right, above and below), and a
    // disc-like object far larger than the screen, as the turning background is.
    Stage stage;
    stage.background = {10, 20, 30, 255};
    auto* big = stage.root().add<Rect>(200, 200);
    big->setFillColor({250, 0, 0, 255});
    big->x = 10;
    big->y = 10;
    SoftRenderer r(40, 30);
    // Puts content point (0, 0) on output pixel (10, 5). The screen then covers pixels 10 to 29
    // across and 5 to 24 down.
    r.setView(Affine::translate(10, 5));
    const Bounds screen{0, 0, 20, 20};
    stage.draw(r, &screen);
    const Bitmap& out = r.target();
    const Color black{0, 0, 0, 255}, red{250, 0, 0, 255};
    // One pixel beyond each of the four edges, and two corners of the output. The big object would
    // cover them all if the clip did not hold.
    for (auto [x, y] : {std::pair{9, 15}, {30, 15}, {20, 4}, {20, 25}, {0, 0}, {39, 29}}) {
        EXPECT_EQ(out.at(x, y), black) << x << "," << y;
    }
    // The first and last pixel inside the screen, and one in the middle.
    for (auto [x, y] : {std::pair{10, 5}, {29, 24}, {20, 15}}) {
        EXPECT_EQ(out.at(x, y), red) << x << "," << y;
    }
    // The clip ends with the frame: a later draw without a screen fills the whole output.
    stage.draw(r);
    EXPECT_EQ(r.target().at(0, 0), red);
}
