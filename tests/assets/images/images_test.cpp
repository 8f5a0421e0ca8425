// The rendered art in the build's asset tree: every image the game loads exists at 1x, 2x and
// 4x with the right pixel size, shapes are cut out on a transparent ground, and the table mask
// is a proper grey mask. The PNGs are decoded by our own small reader (png_reader.hpp).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "png_reader.hpp"

namespace {

namespace fs = std::filesystem;
using assets_test::PngImage;
using assets_test::readPng;
using assets_test::readPngSize;

// Which corners of an image must be fully transparent.
enum Corners : unsigned {
    kNone = 0,
    kTopLeft = 1,
    kTopRight = 2,
    kBottomLeft = 4,
    kBottomRight = 8,
    kLeft = kTopLeft | kBottomLeft,
    kRight = kTopRight | kBottomRight,
    kAll = kLeft | kRight,
};

struct Art {
    const char* path;  // under the asset tree, without ".png"
    uint32_t width;    // 1x size in content points
    uint32_t height;
    unsigned clearCorners;
};

// Every image the game loads, with its 1x size: the sizes the game states, and those chosen to
// fit its layout (docs/art.md has the table). art/sizes.txt drives the build; this list is the
// game's side of that contract.
const std::vector<Art> kGameArt = {
    {"images/backgroundFan", 570, 570, kAll},
    {"images/gameLogo", 344, 298, kAll},
    {"images/gameLogoNoQuillows", 200, 110, kAll},
    {"images/vmLogo", 115, 55, kAll},
    {"images/blankButton", 140, 48, kAll},
    {"images/payBox", 80, 37, kAll},
    {"images/payBoxLong", 200, 48, kAll},
    {"images/tickLong", 118, 44, kAll},
    {"images/crossLong", 118, 44, kAll},
    {"images/SideTick", 71, 124, kLeft},     // flat against the right screen edge
    {"images/SideCross", 71, 124, kRight},   // flat against the left screen edge
    {"images/shopButton", 44, 44, kAll},
    {"images/helpButton", 48, 48, kAll},
    {"images/addFriendButton", 48, 48, kAll},
    {"images/pause", 36, 36, kAll},
    {"images/window-close", 32, 32, kAll},
    {"images/fbShare", 120, 40, kAll},
    {"images/coin", 30, 30, kAll},
    {"images/coinBox", 140, 40, kAll},
    {"images/heart", 24, 22, kAll},
    {"images/heartBG", 200, 36, kAll},
    {"images/clockBorder", 70, 40, kAll},
    {"images/scoreBg", 160, 34, kAll},
    {"images/leftQuillow", 50, 50, kBottomRight},  // peeks in from the top-left corner
    {"images/rightQuillow", 50, 50, kBottomLeft},  // and from the top-right one
    {"images/board", 320, 120, kAll},
    {"images/smallQuillow", 34, 34, kAll},
    {"images/splatQuillow", 34, 34, kAll},
    {"images/largeQuillow", 110, 110, kAll},
    {"images/timerBonus", 77, 77, kAll},
    {"images/skullBonus", 77, 77, kAll},
    {"images/helperExtraTime", 80, 80, kAll},
    {"images/helperShield", 80, 80, kAll},
    {"images/helperSlowClock", 80, 80, kAll},
    {"images/tableBG", 320, 220, kAll},
    {"images/tableMask", 320, 220, kNone},  // a mask is opaque everywhere
    {"images/smallDialogBox", 319, 233, kAll},
    {"images/largeDialogBox", 320, 480, kAll},
    {"images/tutBox", 320, 120, kAll},
    {"images/tutorialClockSkull", 140, 58, kAll},
    {"images/tutorialHeart", 140, 29, kAll},
    {"images/tutorialCoinsNoIap", 147, 60, kAll},
    {"images/spinner", 48, 48, kAll},
    {"images/defaultProfilePic", 50, 50, kAll},
    {"particles/flare", 64, 64, kAll},
};

// House ads of the stand-in ad network: full rectangles, no transparency.
const std::vector<Art> kHouseAds = {
    {"ads/houseBanner", 320, 50, kNone},
    {"ads/houseFullscreen", 320, 480, kNone},
};

constexpr uint32_t kScales[] = {1, 2, 4};

fs::path variantFile(const Art& art, uint32_t scale) {
    std::string name = art.path;
    if (scale != 1) {
        name += "@" + std::to_string(scale);
    }
    return fs::path(QUILLOW_TEST_ASSET_DIR) / (name + ".png");
}

std::vector<Art> everyImage() {
    std::vector<Art> all = kGameArt;
    all.insert(all.end(), kHouseAds.begin(), kHouseAds.end());
    return all;
}

TEST(Images, GameListHasEveryNamedImageOnce) {
    // 44 images under images/ and the particle flare.
    size_t images = 0;
    for (const Art& art : kGameArt) {
        images += std::string(art.path).starts_with("images/") ? 1 : 0;
        for (const Art& other : kGameArt) {
            if (&other != &art) {
                EXPECT_STRNE(art.path, other.path);
            }
        }
    }
    EXPECT_EQ(images, 44u);
    EXPECT_EQ(kGameArt.size(), 45u);
}

TEST(Images, EveryVariantExistsWithItsPixelSize) {
    for (const Art& art : everyImage()) {
        for (uint32_t scale : kScales) {
            fs::path file = variantFile(art, scale);
            uint32_t w = 0, h = 0;
            ASSERT_TRUE(readPngSize(file, w, h)) << file << " is missing or not a PNG";
            EXPECT_EQ(w, art.width * scale) << file;
            EXPECT_EQ(h, art.height * scale) << file;
        }
    }
}

// rsvg-convert scales a source to the size asked for; a viewBox of another size or shape
// would come out blurred or stretched, so each source must be drawn at its 1x size.
TEST(Images, SourcesAreDrawnAtTheirOneTimesSize) {
    const std::regex width(R"re(<svg[^>]*\swidth="([0-9.]+)")re");
    const std::regex height(R"re(<svg[^>]*\sheight="([0-9.]+)")re");
    const std::regex viewBox(R"re(<svg[^>]*\sviewBox="0 0 ([0-9.]+) ([0-9.]+)")re");
    for (const Art& art : everyImage()) {
        fs::path svg = fs::path(QUILLOW_TEST_SOURCE_DIR) / "art" / (std::string(art.path) + ".svg");
        std::ifstream in(svg);
        ASSERT_TRUE(in) << svg;
        std::stringstream text;
        text << in.rdbuf();
        std::string source = text.str();
        std::smatch m;
        ASSERT_TRUE(std::regex_search(source, m, viewBox)) << svg << " has no viewBox \"0 0 W H\"";
        EXPECT_EQ(std::stod(m[1].str()), art.width) << svg;
        EXPECT_EQ(std::stod(m[2].str()), art.height) << svg;
        ASSERT_TRUE(std::regex_search(source, m, width)) << svg;
        EXPECT_EQ(std::stod(m[1].str()), art.width) << svg;
        ASSERT_TRUE(std::regex_search(source, m, height)) << svg;
        EXPECT_EQ(std::stod(m[1].str()), art.height) << svg;
        // lettering is drawn as outlines, so rendering never depends on installed fonts
        EXPECT_EQ(source.find("<text"), std::string::npos) << svg << " uses <text>";
    }
}

TEST(Images, ShapesStandOnTransparentCornersAndDrawSomething) {
    for (const Art& art : everyImage()) {
        for (uint32_t scale : kScales) {
            fs::path file = variantFile(art, scale);
            auto result = readPng(file);
            ASSERT_TRUE(result.error.empty()) << result.error;
            const PngImage& img = result.image;
            const uint32_t r = img.width - 1, b = img.height - 1;
            const struct {
                unsigned bit;
                uint32_t x, y;
                const char* name;
            } corners[] = {{kTopLeft, 0, 0, "top left"},
                           {kTopRight, r, 0, "top right"},
                           {kBottomLeft, 0, b, "bottom left"},
                           {kBottomRight, r, b, "bottom right"}};
            for (const auto& c : corners) {
                if (art.clearCorners & c.bit) {
                    EXPECT_EQ(img.alpha(c.x, c.y), 0) << file << ": " << c.name << " corner should be transparent";
                } else if (art.clearCorners == kNone) {
                    EXPECT_EQ(img.alpha(c.x, c.y), 255) << file << ": " << c.name << " corner should be opaque";
                }
            }
            size_t covered = 0;
            for (uint32_t y = 0; y < img.height; ++y) {
                for (uint32_t x = 0; x < img.width; ++x) {
                    covered += img.alpha(x, y) > 0 ? 1 : 0;
                }
            }
            EXPECT_GT(covered, static_cast<size_t>(img.width) * img.height / 20) << file << " is nearly empty";
        }
    }
}

// The table mask: grey only, black at the border, white where rows show, a soft edge between.
TEST(Images, TableMaskIsAGreyMaskWithASoftEdge) {
    const Art mask = {"images/tableMask", 320, 220, kNone};
    for (uint32_t scale : kScales) {
        fs::path file = variantFile(mask, scale);
        auto result = readPng(file);
        ASSERT_TRUE(result.error.empty()) << result.error;
        const PngImage& img = result.image;
        for (uint32_t y = 0; y < img.height; ++y) {
            for (uint32_t x = 0; x < img.width; ++x) {
                const uint8_t* p = img.pixel(x, y);
                ASSERT_TRUE(p[0] == p[1] && p[1] == p[2] && p[3] == 255) << file << " not an opaque grey at " << x << "," << y;
            }
        }
        EXPECT_EQ(img.pixel(0, img.height / 2)[0], 0) << file;
        EXPECT_EQ(img.pixel(img.width / 2, 0)[0], 0) << file;
        EXPECT_EQ(img.pixel(img.width / 2, img.height / 2)[0], 255) << file;
        EXPECT_EQ(img.pixel(12 * scale, 12 * scale)[0], 255) << file << ": rows must show close to the edge";
        bool soft = false;
        for (uint32_t x = 0; x < 8 * scale; ++x) {
            uint8_t v = img.pixel(x, img.height / 2)[0];
            soft = soft || (v > 0 && v < 255);
        }
        EXPECT_TRUE(soft) << file << ": the mask's edge should be soft";
    }
}

TEST(PngReader, ReportsMissingAndForeignFiles) {
    auto missing = readPng(fs::path(QUILLOW_TEST_BINARY_DIR) / "no-such-image.png");
    EXPECT_NE(missing.error.find("cannot be read"), std::string::npos) << missing.error;
    auto foreign = readPng(fs::path(QUILLOW_TEST_SOURCE_DIR) / "art" / "sizes.txt");
    EXPECT_NE(foreign.error.find("not a PNG"), std::string::npos) << foreign.error;
}

}  // namespace

// The window's icon: the mascot, square at 128 pixels, cut out on a transparent ground.
TEST(Images, TheWindowIconIsASquareMascotOnATransparentGround) {
    const fs::path file = fs::path(QUILLOW_TEST_ASSET_DIR) / "icon/window.png";
    auto result = readPng(file);
    ASSERT_TRUE(result.error.empty()) << result.error;
    const PngImage& img = result.image;
    EXPECT_EQ(img.width, 128u);
    EXPECT_EQ(img.height, 128u);
    for (auto [x, y] : {std::pair{0u, 0u}, {127u, 0u}, {0u, 127u}, {127u, 127u}}) EXPECT_EQ(img.alpha(x, y), 0);
    EXPECT_EQ(img.alpha(64, 64), 255);
}
