/*
 * Checks bitmap fonts from registration to drawn pixels. BitmapFonts loads a font file and its
 * pages through Resources under a name, find() hands out the shared face, and BitmapText lays out
 * a string with it, measures it and draws it tinted. LogCapture shows which problems are reported
 * and how often, and a software renderer makes the drawn result readable pixel by pixel.
 */
#include "engine/display/bitmap_text.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/log.hpp"
#include "engine/display/bitmap_fonts.hpp"
#include "engine/display/resources.hpp"
#include "engine/display/soft_renderer.hpp"
#include "engine/display/stage.hpp"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// The build's resource folder: assets/bitmapfonts holds the generated fonts.
const fs::path kRoot = QUILLOW_TEST_BINARY_DIR;

TEST(BitmapFonts, PagesFollowTheScreenScaleLikeImages) {
    // Pages exist at 1x, 2x and 4x, and the smallest that covers the screen scale is taken: 1.5
    // uses the 2x page and 3.0 the 4x page.
    for (auto [scale, factor] : {std::pair{1.0, 1}, {1.5, 2}, {2.0, 2}, {3.0, 4}}) {
        Resources res(kRoot, scale);
        BitmapFonts fonts(res);
        ASSERT_TRUE(fonts.registerFont("Digital_45", "assets/bitmapfonts/Digital_45.fnt"));
        const auto face = fonts.find("Digital_45");
        ASSERT_NE(face, nullptr);
        ASSERT_EQ(face->pages.size(), 1u);
        ASSERT_NE(face->pages[0].bitmap, nullptr);
        EXPECT_EQ(face->pages[0].factor, factor) << scale;
        // The layout stays in 1x pixels, so the bitmap is wider than scaleW by exactly the factor.
        EXPECT_EQ(face->pages[0].bitmap->width(), face->font.scaleW * factor);
    }
}

TEST(BitmapFonts, UnusableFilesAndNamesAreReported) {
    const fs::path dir = fs::temp_directory_path() / ("quillow-fnt-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before it is read.
    std::ofstream(dir / "broken.fnt") << "common lineHeight=10 base=8 scaleW=16 scaleH=16 pages=1\n"
                                         "page id=0 file=\"broken_0.png\"\nchars count=1\nchar id=48 x=oops\n";
    Resources res(dir, 1);
    BitmapFonts fonts(res);
    LogCapture log;
    EXPECT_FALSE(fonts.registerFont("Broken", dir / "broken.fnt"));
    EXPECT_TRUE(log.contains("Bitmap font Broken not loaded: broken.fnt:4: bad number for 'x': 'oops'"))
        << log.text();
    EXPECT_EQ(fonts.find("Broken"), nullptr);
    EXPECT_EQ(fonts.find("Broken"), nullptr);
    // Two failed lookups of the same name may leave only one line in the log.
    EXPECT_EQ(log.count("Bitmap font not registered: Broken"), 1);

    // Characters given again load, with one line for all of them.
    std::ofstream(dir / "again.fnt")
        << "common lineHeight=10 base=8 scaleW=16 scaleH=16 pages=1\n"
           "page id=0 file=\"again_0.png\"\nchars count=2\n"
           "char id=48 x=0 y=0 width=4 height=8 xoffset=0 yoffset=0 xadvance=5\n"
           "char id=48 x=4 y=0 width=4 height=8 xoffset=0 yoffset=0 xadvance=6\n"
           "char id=48 x=8 y=0 width=4 height=8 xoffset=0 yoffset=0 xadvance=7\n";
    // Drops the earlier lines, so that what follows is counted on its own.
    log.clear();
    ASSERT_TRUE(fonts.registerFont("Again", dir / "again.fnt"));
    EXPECT_EQ(fonts.find("Again")->font.glyph(U'0')->xadvance, 7);
    EXPECT_EQ(
        log.count(
            "Bitmap font Again: again.fnt:5: char 48 given again; this later definition is used "
            "(and 1 more like it)"),
        1)
        << log.text();

    // A text without a font is allowed and measures nothing.
    BitmapText nothing(nullptr, "123");
    EXPECT_EQ(nothing.width(), 0);
    EXPECT_EQ(nothing.height(), 0);
    fs::remove_all(dir);
}

struct Fixture : ::testing::Test {
    // Must stay declared before fonts, which is constructed from it.
    Resources res{kRoot, 1};
    BitmapFonts fonts{res};
    void SetUp() override {
        for (const char* name : {"Scada_17", "Scada_50", "Digital_45"}) {
            ASSERT_TRUE(fonts.registerFont(name, std::string("assets/bitmapfonts/") + name + ".fnt"));
        }
    }
};

using BitmapTextTest = Fixture;

TEST_F(BitmapTextTest, MeasuresItsTextAndAnchorsOnThatBox) {
    BitmapText score(fonts.find("Digital_45"), "0");
    const int digit = fonts.find("Digital_45")->font.glyph(U'0')->xadvance;
    EXPECT_EQ(score.width(), digit);
    EXPECT_EQ(score.height(), fonts.find("Digital_45")->font.lineHeight);
    score.setText("1,234,567");  // the commas sit between digits, as on a display
    EXPECT_EQ(score.width(), 7 * digit);
    // All nine characters are still placed, so the commas are drawn although they add no width.
    EXPECT_EQ(score.layout().glyphs.size(), 9u);

    score.x = 160;
    score.y = 20;
    score.xScale = score.yScale = 0.5;  // as on the score panel
    // These bounds include the text's position and scale, unlike width(), which stays at the
    // unscaled size.
    const Bounds b = score.contentBounds();
    EXPECT_NEAR(b.width(), 7 * digit * 0.5, 1e-9);
    EXPECT_NEAR((b.xMin + b.xMax) / 2, 160, 1e-9);  // anchored at its centre by default
}

TEST_F(BitmapTextTest, MissingCharactersAreSkippedAndLoggedOnce) {
    LogCapture log;
    BitmapText t(fonts.find("Scada_17"), "12\xc3\xa9");  // "12é"
    // The second text repeats the missing é and must not log it again. The literal is split
    // because the digit 3 would otherwise join the hex escape.
    t.setText("\xc3\xa9" "3");
    EXPECT_EQ(t.layout().glyphs.size(), 1u);
    EXPECT_EQ(log.count("Bitmap font Scada_17 has no glyph for U+00E9"), 1);
}

// Drawn white glyphs take the text's colour; nothing lands outside the text's box.
TEST_F(BitmapTextTest, DrawsTintedGlyphsInsideItsBox) {
    Stage stage;
    // On black, a pixel of any other colour must come from the text.
    stage.background = colors::black;
    auto* t = stage.root().add<BitmapText>(fonts.find("Scada_50"), "88");
    t->setColor({255, 210, 63, 255});
    t->x = 100;
    t->y = 50;
    SoftRenderer r(200, 100);
    stage.draw(r);
    const auto shot = r.readPixels();
    const Bounds box = t->contentBounds();
    int lit = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            const Color c = shot->at(x, y);
            if (c == colors::black) continue;
            // Tests the pixel's centre, half a pixel in from its corner.
            EXPECT_TRUE(box.contains({x + 0.5, y + 0.5})) << x << "," << y;
            // Only well covered pixels are measured, since rounding would distort the ratios of
            // faint ones.
            if (c.r > 200) {
                ++lit;
                // Over black, coverage dims all channels alike and keeps their ratio: at 80
                // percent, red 204 and green 168 still scale back to 210.
                EXPECT_NEAR(c.g * 255.0 / c.r, 210, 12);  // the sunshine yellow, at any coverage
                EXPECT_LT(c.b, c.r / 3);
            }
        }
    }
    // Without this, a text that drew nothing would pass the checks in the loop.
    EXPECT_GT(lit, 100);
}

}  // namespace
