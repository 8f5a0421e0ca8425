#include "engine/display/draw_list.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "engine/display/group.hpp"
#include "engine/display/image.hpp"
#include "engine/display/rect.hpp"
#include "engine/display/soft_renderer.hpp"
#include "engine/display/stage.hpp"

using namespace engine;

namespace {

std::shared_ptr<Bitmap> soft(int w, int h, uint32_t seed) {
    auto b = std::make_shared<Bitmap>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t k = (x * 31 + y * 17 + seed) % 97;
            const uint8_t a = k < 20 ? 0 : static_cast<uint8_t>(60 + k * 2);
            b->row(y)[x] = Bitmap::pack({static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 3),
                                         static_cast<uint8_t>(k * 2), a});
        }
    b->markChanged();
    return b;
}

// A stage of the kinds of calls a frame makes: turned and plain images over many bands,
// faded and added ones, a see-through and an opaque fill, a clipped part.
struct Scene {
    Stage stage;
    Image* fan;
    Image* glow;
    Rect* veil;
    Scene() {
        stage.background = Color{40, 20, 70, 255};
        fan = stage.root().add<Image>(soft(300, 300, 1), 300, 300);
        fan->x = 160;
        fan->y = 240;
        fan->xScale = fan->yScale = 1.2;
        fan->rotation = 23.7;
        auto* plainImage = stage.root().add<Image>(soft(120, 40, 2), 120, 40);
        plainImage->x = 100;
        plainImage->y = 300;
        plainImage->alpha = 0.7;
        glow = stage.root().add<Image>(soft(50, 50, 3), 50, 50);
        glow->x = 80;
        glow->y = 120;
        glow->rotation = -61;
        glow->setBlendMode(BlendMode::add);
        veil = stage.root().add<Rect>(320, 90);
        veil->y = 380;
        veil->setFillColor(Color{0, 0, 0, 120});
        auto* bar = stage.root().add<Rect>(200, 30);
        bar->x = 170;
        bar->y = 20;
        bar->setFillColor(Color{250, 200, 10, 255});
    }
};

Affine viewFor(double scale) { return Affine::scale(scale, scale) * Affine::translate(0, 0); }

}  // namespace

TEST(DrawList, PlayedBandByBandDrawsTheSamePixelsAsDrawingDirectly) {
    // Several sizes, so that bands of different heights cut through the turned images.
    for (double scale : {1.0, 2.0, 2.25, 4.0}) {
        SCOPED_TRACE(scale);
        Scene s;
        const int w = static_cast<int>(320 * scale), h = static_cast<int>(480 * scale);
        const Bounds screen{10, 15, 300, 470};  // a clip around the whole stage, as in a window
        SoftRenderer direct(w, h), played(w, h);
        direct.setView(viewFor(scale));
        played.setView(viewFor(scale));
        s.stage.draw(direct, &screen);
        DrawList list(w, h, played.view());
        s.stage.draw(list, &screen);
        ASSERT_TRUE(played.play(list));
        const Bitmap& a = direct.target();
        const Bitmap& b = played.target();
        int differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) differing += a.row(y)[x] != b.row(y)[x];
        EXPECT_EQ(differing, 0);
    }
}

TEST(DrawList, SignatureChangesWithEverythingThatChangesPixels) {
    auto signature = [](Scene& s) {
        DrawList list(640, 960, viewFor(2));
        s.stage.draw(list);
        return list.signature();
    };
    Scene s;
    const uint64_t base = signature(s);
    EXPECT_EQ(signature(s), base) << "the same frame twice";
    struct Change {
        const char* what;
        std::function<void(Scene&)> apply;
    } changes[] = {
        {"a turn by a hundredth of a degree", [](Scene& c) { c.fan->rotation += 0.01; }},
        {"a move by a thousandth", [](Scene& c) { c.glow->x += 0.001; }},
        {"a fade", [](Scene& c) { c.glow->alpha = 0.99; }},
        {"hidden", [](Scene& c) { c.glow->isVisible = false; }},
        {"a fill's colour", [](Scene& c) { c.veil->setFillColor(Color{0, 0, 0, 121}); }},
        {"the background", [](Scene& c) { c.stage.background = Color{41, 20, 70, 255}; }},
        {"a tint", [](Scene& c) { c.glow->setFillColor(Color{255, 250, 255, 255}); }},
    };
    for (const Change& c : changes) {
        Scene t;
        c.apply(t);
        EXPECT_NE(signature(t), base) << c.what;
    }
    {
        // Pixels written in place: the same bitmap object, new content.
        Scene t;
        const uint64_t before = signature(t);
        auto& pixels = const_cast<Bitmap&>(*t.glow->bitmap());
        pixels.row(0)[0] ^= 1;
        pixels.markChanged();
        EXPECT_NE(signature(t), before) << "a bitmap changed in place";
    }
    {
        // Two bitmaps with the same size: never the same version.
        const Bitmap a(8, 8), b(8, 8);
        EXPECT_NE(a.version(), b.version());
    }
    {
        DrawList other(640, 960, viewFor(2.5));
        s.stage.draw(other);
        EXPECT_NE(other.signature(), base) << "another view";
    }
}

TEST(Image, PixelStepsHoldOneTurnWithinAStepAndStayWithinHalfAPixel) {
    // A 684-unit fan on a 320 x 480 screen at 2x: its farthest visible point is the screen's
    // corner, 577 px from its centre, so a step is 1/577 of a radian.
    Stage stage;
    auto* fan = stage.root().add<Image>(soft(57, 57, 4), 570, 570);
    fan->x = 160;
    fan->y = 240;
    fan->xScale = fan->yScale = 1.2;
    fan->setTurnsInPixelSteps(true);
    const double stepDegrees = 180 / std::acos(-1.0) / std::hypot(320.0, 480.0);
    auto placement = [&](double rotation) {
        fan->rotation = rotation;
        DrawList list(640, 960, viewFor(2));
        stage.draw(list);
        return list.calls().back().world;
    };
    auto angle = [](const Affine& m) { return std::atan2(m.b, m.a) * 180 / std::acos(-1.0); };
    int changes = 0;
    Affine last = placement(10);
    for (int i = 1; i <= 400; ++i) {
        const double rotation = 10 + i * stepDegrees / 37;  // ~37 frames a step
        const Affine m = placement(rotation);
        const bool same = m.a == last.a && m.b == last.b && m.c == last.c && m.d == last.d && m.tx == last.tx &&
                          m.ty == last.ty;
        changes += !same;
        last = m;
        // Within half a step of the exact turn, about the same centre.
        EXPECT_LE(std::abs(angle(m) - rotation), stepDegrees / 2 + 1e-9);
        const Point c = m.apply({285, 285});
        EXPECT_NEAR(c.x, 160, 1e-6);
        EXPECT_NEAR(c.y, 240, 1e-6);
    }
    EXPECT_GE(changes, 10);
    EXPECT_LE(changes, 12);
}
