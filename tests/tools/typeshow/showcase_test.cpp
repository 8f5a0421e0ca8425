// Coarse facts of the bitmap-font and particle screenshot, as a player would see them: the
// stage colour, the score and ball numbers drawn, the flash lighting up the row and then
// going away.

#include "tools/typeshow/showcase.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/app/headless.hpp"

using namespace engine;

namespace {

constexpr Color kViolet{0x3b, 0x1e, 0x6e, 255};

struct Shot {
    std::shared_ptr<Bitmap> bitmap;
    double scale;  // pixels per content unit
    Color at(double x, double y) const {
        return bitmap->at(static_cast<int>(x * scale), static_cast<int>(y * scale));
    }
    // Pixels of the content box whose colour passes `test`.
    template <class Test>
    int count(double x0, double y0, double x1, double y1, Test test) const {
        int n = 0;
        for (int py = static_cast<int>(y0 * scale); py < static_cast<int>(y1 * scale); ++py) {
            for (int px = static_cast<int>(x0 * scale); px < static_cast<int>(x1 * scale); ++px) {
                n += test(bitmap->at(px, py)) ? 1 : 0;
            }
        }
        return n;
    }
};

struct ShowcaseRun {
    Headless h{{.seed = 1}};
    std::shared_ptr<typeshow::Showcase> show;
    ShowcaseRun() {
        h.start([this](Platform& p) {
            show = typeshow::buildShowcase(p);
            return show;
        });
    }
    Shot shoot() { return {h.capture(), h.platform().metrics().scale}; }
};

bool whiteish(Color c) { return c.r > 220 && c.g > 220 && c.b > 220; }
int brightness(Color c) { return c.r + c.g + c.b; }

TEST(Showcase, BitmapTextsAreDrawnOnTheStage) {
    ShowcaseRun run;
    run.h.advance(2000);  // the flash is long over
    const Shot s = run.shoot();
    EXPECT_EQ(s.at(2, 2), kViolet);
    // The white score on its dark panel.
    EXPECT_GT(s.count(90, typeshow::kScoreY - 12, 230, typeshow::kScoreY + 12, whiteish), 150);
    // The dark ball number on its white disc.
    EXPECT_GT(s.count(140, typeshow::kBallY - 20, 180, typeshow::kBallY + 20,
                      [](Color c) { return brightness(c) < 300; }),
              100);
    // Every character chart line drew something.
    for (int line = 0; line < 9; ++line) {
        const double y = typeshow::kChartY + 14 * line;
        EXPECT_GT(s.count(10, y - 5, 310, y + 5, whiteish), 20) << "chart line " << line;
    }
    EXPECT_FALSE(run.show->flash->running());
}

TEST(Showcase, TheFlashLightsTheRowAndFades) {
    if (!std::filesystem::exists(std::filesystem::path(QUILLOW_TEST_ASSET_DIR) / "particles/flare.png")) {
        GTEST_SKIP() << "assets/particles/flare.png is not rendered in this build";
    }
    ShowcaseRun run;
    run.h.advance(400);
    const Shot mid = run.shoot();
    // Above the row, where the flash has passed: far brighter than the stage.
    const Color lit = mid.at(60, typeshow::kRowY - 25);
    EXPECT_GT(brightness(lit), brightness(kViolet) + 150);
    EXPECT_GT(run.show->flash->liveCount(), 5u);
    run.h.advance(1600);
    EXPECT_EQ(run.shoot().at(60, typeshow::kRowY - 25), kViolet);
    EXPECT_EQ(run.show->flash->liveCount(), 0u);
}

}  // namespace
