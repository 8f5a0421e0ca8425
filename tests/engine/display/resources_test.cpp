/*
 * Checks how images and text get from a resource folder to the screen: which file variant is
 * chosen, what is refused before decoding, how a missing file or font is reported, and how sizes
 * stay in content units at any density. The tests write the image files they need into a temporary
 * folder, then load them through Resources with a given screen scale. Log captures count the
 * messages, since a failure to load shows up as one log line and an object that draws nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/log.hpp"
#include "engine/display/image.hpp"
#include "engine/display/image_header.hpp"
#include "engine/display/resources.hpp"
#include "engine/display/soft_renderer.hpp"
#include "engine/display/stage.hpp"
#include "engine/display/text.hpp"
#include "engine/system/files.hpp"
#include "tests/fixtures/image_files.hpp"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// A resource folder of its own with small generated images.
struct Assets {
    // The process id and the test's name keep runs side by side from sharing a folder or deleting
    // each other's files. The name is only known while a test runs, so this must be created inside
    // a test body.
    fs::path root = fs::temp_directory_path() / ("quillow-res-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Assets() { fs::create_directories(root / "assets/images"); }
    ~Assets() { fs::remove_all(root); }
    void png(const std::string& name, int w, int h, Color c) {
        Bitmap b(w, h);
        b.fill(c);
        // In a helper, a failed ASSERT leaves only the helper. The test is marked as failed but
        // carries on.
        ASSERT_TRUE(Resources::savePng(b, root / "assets/images" / name));
    }
};
}  // namespace

TEST(Resources, VariantChoiceFollowsTheScreenScale) {
    Assets a;
    a.png("ball.png", 10, 10, {255, 0, 0, 255});
    a.png("ball@2.png", 20, 20, {0, 255, 0, 255});
    a.png("ball@4.png", 40, 40, {0, 0, 255, 255});
    // Each larger variant takes over at three quarters of its factor: @2 from a scale of 1.5 and
    // @4 from a scale of 3. The values 1.49 and 2.99 sit just below those limits.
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
    // A scale of 4 would call for @4, which is not there, so the next smaller one is used. The
    // size given to the image replaces the natural one of 8 x 8.
    Resources res(a.root, 4);
    Image img(res, "assets/images/fan.png", 50, 60);
    EXPECT_EQ(img.variant(), 2);
    EXPECT_DOUBLE_EQ(img.width(), 50);
    EXPECT_DOUBLE_EQ(img.height(), 60);
}

TEST(Resources, AMissingImageLogsOneLineAndDrawsNothing) {
    Assets a;
    Resources res(a.root, 1);
    // Has to exist before the image is made, because the line is logged during construction.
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
    // The background shows through, so the missing image left no placeholder.
    EXPECT_EQ(r.target().at(10, 10), (Color{10, 20, 30, 255}));

    // A second copy of the same missing image says nothing more; once the file exists it loads.
    stage.root().add<Image>(res, "assets/images/nothere.png", 20, 20);
    EXPECT_EQ(cap.lines().size(), 1u);
    // Only the message is held back after the first miss. The file is looked for again for each
    // new image, so one that turns up later is found.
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
    // The first and last covered pixels are 6 and 13; the ones just beyond, 5 and 14, must stay
    // untouched.
    EXPECT_EQ(r.target().at(6, 6), (Color{255, 0, 0, 255}));
    EXPECT_EQ(r.target().at(13, 13), (Color{255, 0, 0, 255}));
    EXPECT_EQ(r.target().at(5, 5), colors::black);
    EXPECT_EQ(r.target().at(14, 14), colors::black);
}

TEST(ImageHeader, TellsFormatAndSizeOfPngAndJpegOnly) {
    const std::string jpeg = fixtures::jpegOf(37, 21);
    struct Case {
        const char* what;
        std::string bytes;
        // Empty where the header must be refused; the size is then not compared.
        std::optional<ImageHeader::Format> format;
        int width = 0, height = 0;
    };
    // The hierarchical JPEG gives its length of 15 explicitly, because a string built from the
    // bare literal would end at its first zero byte.
    const Case cases[] = {
        {"PNG", fixtures::pngHeader(12000, 9000), ImageHeader::Format::png, 12000, 9000},
        {"JPEG", jpeg, ImageHeader::Format::jpeg, 37, 21},
        {"PNG cut inside IHDR", fixtures::pngHeader(5, 5).substr(0, 20), std::nullopt},
        {"PNG with a side of 0", fixtures::pngHeader(0, 5), std::nullopt},
        {"PNG with a side past 2^31", fixtures::pngHeader(0x80000000u, 5), std::nullopt},
        {"JPEG cut before its frame header", jpeg.substr(0, 20), std::nullopt},
        {"JPEG start alone", "\xFF\xD8", std::nullopt},
        {"hierarchical JPEG", std::string("\xFF\xD8\xFF\xC5\x00\x0B\x08\x00\x10\x00\x10\x01\x01\x11\x00", 15),
         std::nullopt},
        {"GIF", "GIF89a\x10\x00\x10\x00", std::nullopt},
        {"text", "<html>no picture</html>", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<ImageHeader> h = readImageHeader(c.bytes);
        // Stops here on a mismatch, so that neither optional is read below while empty.
        ASSERT_EQ(h.has_value(), c.format.has_value());
        if (!h) continue;
        EXPECT_EQ(h->format, *c.format);
        EXPECT_EQ(h->width, c.width);
        EXPECT_EQ(h->height, c.height);
    }
}

// A 140 KB PNG of 12000 x 12000 once took over a gigabyte to decode: the size in its header
// is refused first. What passes is decoded as the format its header names.
TEST(Resources, DecodingRefusesWhatIsTooLargeOrNotAPngOrJpeg) {
    Assets a;
    const fs::path dir = a.root / "assets/images";
    Files files(Directories{a.root, a.root, a.root});
    const std::string huge = fixtures::blackPng(12000, 12000);
    // Makes sure the file itself is small, so that only the size named in its header can be the
    // reason for refusing it.
    ASSERT_LT(huge.size(), 200u * 1024);
    ASSERT_TRUE(files.write(dir / "huge.png", huge));
    ASSERT_TRUE(files.write(dir / "photo.jpg", fixtures::jpegOf(64, 48)));
    ASSERT_TRUE(files.write(dir / "square.png", fixtures::blackPng(300, 300)));
    // The name says PNG but the content does not, and the content decides.
    ASSERT_TRUE(files.write(dir / "fake.png", "GIF89a\x10\x00\x10\x00\x00\x00\x00"));

    LogCapture log;
    // 12000 x 12000 is 144 million pixels, far above the default limit of 16777216, which is 4096
    // x 4096.
    EXPECT_EQ(Resources::decode(dir / "huge.png"), nullptr);
    EXPECT_EQ(log.count("huge.png refused: 12000x12000 is more than 16777216 pixels"), 1) << log.text();
    EXPECT_EQ(Resources::decode(dir / "fake.png"), nullptr);
    EXPECT_EQ(log.count("fake.png refused: not a PNG or JPEG file"), 1) << log.text();

    auto photo = Resources::decode(dir / "photo.jpg");
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->width(), 64);
    EXPECT_EQ(photo->height(), 48);
    // The caller's own limit: the square passes at its size and not one pixel below.
    EXPECT_NE(Resources::decode(dir / "square.png", 300 * 300), nullptr);
    // The square has 90000 pixels and the limit here is 89999.
    EXPECT_EQ(Resources::decode(dir / "square.png", 300 * 300 - 1), nullptr);
}

TEST(Text, MeasuresInContentUnitsAtAnyDensityAndBreaksLines) {
    Assets a;
    Resources one(a.root, 1), two(a.root, 2);
    Text wide(one, {.text = "WWWW", .fontSize = 20});
    Text narrow(one, {.text = "iiii", .fontSize = 20});
    ASSERT_GT(wide.width(), 0);
    // Holds only for a proportional font, so it also shows that real glyph widths are measured.
    EXPECT_GT(wide.width(), 2 * narrow.width());
    Text wide2(two, {.text = "WWWW", .fontSize = 20});
    EXPECT_NEAR(wide2.width(), wide.width(), 1.0);  // same size in content units
    // Measuring without building an object has to agree with a Text that names no font.
    EXPECT_NEAR(Text::measure(one, "WWWW", "system", 20), wide.width(), 1.0);

    Text lines(one, {.text = "one\ntwo\nthree", .fontSize = 20});
    Text line(one, {.text = "one", .fontSize = 20});
    EXPECT_NEAR(lines.height(), 3 * line.height(), 3);

    Text wrapped(one, {.text = "several words that do not fit", .fontSize = 20, .width = 100});
    // A given width fixes the box, however short the wrapped lines turn out to be.
    EXPECT_DOUBLE_EQ(wrapped.width(), 100);
    // More than two line heights means that the text was broken into at least three lines.
    EXPECT_GT(wrapped.height(), 2 * line.height());

    Text empty(one, {.text = "", .fontSize = 20});
    EXPECT_EQ(empty.width(), 0);
}

TEST(Text, AMissingFontLogsOneLineAndDrawsNothing) {
    Assets a;
    Resources res(a.root, 1);
    LogCapture cap;
    Text t1(res, {.text = "Hello", .font = "No Such Face", .fontSize = 20});
    // Asks for the same missing font again, which must not add a second line to the log.
    Text t2(res, {.text = "Again", .font = "No Such Face", .fontSize = 20});
    EXPECT_EQ(t1.width(), 0);
    EXPECT_EQ(t2.width(), 0);
    EXPECT_EQ(cap.count("No Such Face"), 1);
}

TEST(Text, IsDrawnInItsColour) {
    Assets a;
    Resources res(a.root, 1);
    Stage stage;
    // Full blocks fill nearly their whole cells, which leaves plenty of solid pixels to count.
    auto* t = stage.root().add<Text>(res, TextOptions{.text = "█████", .fontSize = 30, .color = {0, 255, 0, 255}});
    t->x = 50;
    t->y = 25;
    SoftRenderer r(100, 50);
    stage.draw(r);
    int green = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            Color c = r.target().at(x, y);
            // The limits pass over edge pixels in which the green is mixed with the background.
            if (c.g > 200 && c.r < 50) ++green;
        }
    EXPECT_GT(green, 200);
}
