#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/log.hpp"
#include "engine/display/image.hpp"
#include "engine/display/resources.hpp"
#include "engine/display/soft_renderer.hpp"
#include "engine/display/stage.hpp"
#include "engine/display/text.hpp"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// A resource folder of its own with small generated images.
struct Assets {
    fs::path root = fs::temp_directory_path() / ("quillow-res-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Assets() { fs::create_directories(root / "assets/images"); }
    ~Assets() { fs::remove_all(root); }
    void png(const std::string& name, int w, int h, Color c) {
        Bitmap b(w, h);
        b.fill(c);
        ASSERT_TRUE(Resources::savePng(b, root / "assets/images" / name));
    }
};
}  // namespace

TEST(Resources, VariantChoiceFollowsTheScreenScale) {
    Assets a;
    a.png("ball.png", 10, 10, {255, 0, 0, 255});
    a.png("ball@2.png", 20, 20, {0, 255, 0, 255});
    a.png("ball@4.png", 40, 40, {0, 0, 255, 255});
    struct Case {
        double scale;
        int factor;
        const char* file;
    } cases[] = {{1, 1, "ball.png"}, {1.49, 1, "ball.png"}, {1.5, 2, "ball@2.png"},
                 {2, 2, "ball@2.png"}, {2.99, 2, "ball@2.png"}, {3, 4, "ball@4.png"}};
    for (const Case& c : cases) {
        Resources res(a.root, c.scale);
        Image img(res, "assets/images/ball.png");
        ASSERT_TRUE(img.loaded()) << c.scale;
        EXPECT_EQ(img.variant(), c.factor) << c.scale;
        EXPECT_EQ(img.file().filename(), c.file) << c.scale;
        // The natural size is in content units, whatever the variant.
        EXPECT_DOUBLE_EQ(img.width(), 10) << c.scale;
        EXPECT_DOUBLE_EQ(img.height(), 10) << c.scale;
    }
}

TEST(Resources, MissingVariantsFallBackToSmallerOnes) {
    Assets a;
    a.png("fan.png", 8, 8, {255, 0, 0, 255});
    a.png("fan@2.png", 16, 16, {0, 255, 0, 255});
    Resources res(a.root, 4);
    Image img(res, "assets/images/fan.png", 50, 60);
    EXPECT_EQ(img.variant(), 2);
    EXPECT_DOUBLE_EQ(img.width(), 50);
    EXPECT_DOUBLE_EQ(img.height(), 60);
}

TEST(Resources, AMissingImageLogsOneLineAndDrawsNothing) {
    Assets a;
    Resources res(a.root, 1);
    LogCapture cap;
    Stage stage;
    stage.background = {10, 20, 30, 255};
    auto* img = stage.root().add<Image>(res, "assets/images/nothere.png", 20, 20);
    img->x = 10;
    img->y = 10;
    EXPECT_FALSE(img->loaded());
    EXPECT_EQ(cap.lines().size(), 1u);
    EXPECT_TRUE(cap.contains("nothere.png"));
    SoftRenderer r(20, 20);
    stage.draw(r);
    EXPECT_EQ(r.target().at(10, 10), (Color{10, 20, 30, 255}));

    // A second copy of the same missing image says nothing more; once the file exists it loads.
    stage.root().add<Image>(res, "assets/images/nothere.png", 20, 20);
    EXPECT_EQ(cap.lines().size(), 1u);
    a.png("nothere.png", 4, 4, {0, 255, 0, 255});
    EXPECT_TRUE(stage.root().add<Image>(res, "assets/images/nothere.png", 20, 20)->loaded());
}

TEST(Resources, ImagesDrawTheirPixelsScaledByTheView) {
    Assets a;
    a.png("red.png", 4, 4, {255, 0, 0, 255});
    Resources res(a.root, 2);
    Stage stage;
    auto* img = stage.root().add<Image>(res, "assets/images/red.png");
    img->x = 5;
    img->y = 5;  // 4x4 units centred on (5,5): units 3..7, pixels 6..14 at scale 2
    SoftRenderer r(20, 20);
    r.setView(Affine::scale(2, 2));
    stage.draw(r);
    EXPECT_EQ(r.target().at(6, 6), (Color{255, 0, 0, 255}));
    EXPECT_EQ(r.target().at(13, 13), (Color{255, 0, 0, 255}));
    EXPECT_EQ(r.target().at(5, 5), colors::black);
    EXPECT_EQ(r.target().at(14, 14), colors::black);
}

TEST(Text, MeasuresInContentUnitsAtAnyDensityAndBreaksLines) {
    Assets a;
    Resources one(a.root, 1), two(a.root, 2);
    Text wide(one, {.text = "WWWW", .fontSize = 20});
    Text narrow(one, {.text = "iiii", .fontSize = 20});
    ASSERT_GT(wide.width(), 0);
    EXPECT_GT(wide.width(), 2 * narrow.width());
    Text wide2(two, {.text = "WWWW", .fontSize = 20});
    EXPECT_NEAR(wide2.width(), wide.width(), 1.0);  // same size in content units
    EXPECT_NEAR(Text::measure(one, "WWWW", "system", 20), wide.width(), 1.0);

    Text lines(one, {.text = "one\ntwo\nthree", .fontSize = 20});
    Text line(one, {.text = "one", .fontSize = 20});
    EXPECT_NEAR(lines.height(), 3 * line.height(), 3);

    Text wrapped(one, {.text = "several words that do not fit", .fontSize = 20, .width = 100});
    EXPECT_DOUBLE_EQ(wrapped.width(), 100);
    EXPECT_GT(wrapped.height(), 2 * line.height());

    Text empty(one, {.text = "", .fontSize = 20});
    EXPECT_EQ(empty.width(), 0);
}

TEST(Text, AMissingFontLogsOneLineAndDrawsNothing) {
    Assets a;
    Resources res(a.root, 1);
    LogCapture cap;
    Text t1(res, {.text = "Hello", .font = "No Such Face", .fontSize = 20});
    Text t2(res, {.text = "Again", .font = "No Such Face", .fontSize = 20});
    EXPECT_EQ(t1.width(), 0);
    EXPECT_EQ(t2.width(), 0);
    EXPECT_EQ(cap.count("No Such Face"), 1);
}

TEST(Text, IsDrawnInItsColour) {
    Assets a;
    Resources res(a.root, 1);
    Stage stage;
    auto* t = stage.root().add<Text>(res, TextOptions{.text = "█████", .fontSize = 30, .color = {0, 255, 0, 255}});
    t->x = 50;
    t->y = 25;
    SoftRenderer r(100, 50);
    stage.draw(r);
    int green = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            Color c = r.target().at(x, y);
            if (c.g > 200 && c.r < 50) ++green;
        }
    EXPECT_GT(green, 200);
}
