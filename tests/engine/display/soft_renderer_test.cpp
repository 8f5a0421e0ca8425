#include "engine/display/soft_renderer.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {
// A small image with a pattern, see-through parts and soft alpha, so that a wrong sample,
// a wrong edge or a wrong blend shows.
Bitmap pattern() {
    Bitmap b(13, 9);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            uint8_t a = (x + y) % 4 == 0 ? 0 : static_cast<uint8_t>(80 + 20 * ((x * 7 + y) % 9));
            b.row(y)[x] = Bitmap::pack({static_cast<uint8_t>(x * 19), static_cast<uint8_t>(y * 27), 200, a});
        }
    b.markChanged();
    return b;
}

// What the output pixel should be: the nearest source pixel to the pixel's centre, faded by
// `alpha`, laid over the background.
Color expected(const Bitmap& src, const Affine& toPixels, int x, int y, double alpha, Color bg, bool& covered) {
    auto inv = toPixels.inverse();
    Point s = inv->apply({x + 0.5, y + 0.5});
    covered = s.x >= 0 && s.y >= 0 && s.x < src.width() && s.y < src.height();
    if (!covered) return bg;
    uint32_t p = src.row(static_cast<int>(s.y))[static_cast<int>(s.x)];
    double a = (p >> 24) / 255.0 * alpha;
    auto ch = [&](int shift, uint8_t b) {
        double sv = ((p >> shift) & 0xFF) / 255.0 * alpha;  // premultiplied
        return static_cast<uint8_t>(std::lround((sv + b / 255.0 * (1 - a)) * 255));
    };
    return Color{ch(16, bg.r), ch(8, bg.g), ch(0, bg.b), 255};
}
}  // namespace

TEST(SoftRenderer, PlacedImagesMatchNearestSamplingAndBlending) {
    const Bitmap src = pattern();
    const Color bg{30, 60, 90, 255};
    struct Case {
        const char* what;
        Affine world;
        double alpha;
    } cases[] = {
        {"plain", Affine::translate(5, 7), 1},
        {"faded", Affine::translate(5.3, 7.6), 0.5},
        // (Offsets chosen so that no pixel centre falls exactly on a source pixel edge.)
        {"scaled", Affine::translate(3.13, 2.27) * Affine::scale(2.53, 1.71), 1},
        {"mirrored", Affine::translate(30, 4) * Affine::scale(-2, 2), 1},
        {"turned 33", Affine::translate(20, 16) * Affine::rotate(33) * Affine::scale(2, 2) * Affine::translate(-6.5, -4.5), 1},
        {"turned 90", Affine::translate(20, 16) * Affine::rotate(90) * Affine::scale(1.5, 1.5) * Affine::translate(-6.5, -4.5), 0.8},
        {"turned -147", Affine::translate(20, 16) * Affine::rotate(-147) * Affine::scale(3, 3) * Affine::translate(-6.5, -4.5), 1},
        {"half off the edge", Affine::translate(-9, -5) * Affine::rotate(10) * Affine::scale(2, 2), 1},
    };
    for (const Case& c : cases) {
        SoftRenderer r(40, 32);
        r.clear(bg);
        DrawStyle style;
        style.alpha = c.alpha;
        r.drawBitmap(src, c.world, src.width(), src.height(), style);
        int mismatches = 0, coveredCount = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 40; ++x) {
                bool covered = false;
                Color want = expected(src, c.world, x, y, c.alpha, bg, covered);
                coveredCount += covered;
                Color got = r.target().at(x, y);
                // Pixel centres that sit exactly on an edge may go either way in fixed point.
                if (std::abs(got.r - want.r) > 2 || std::abs(got.g - want.g) > 2 || std::abs(got.b - want.b) > 2)
                    ++mismatches;
            }
        EXPECT_GT(coveredCount, 0) << c.what;
        EXPECT_LE(mismatches, 2) << c.what;
    }
}

TEST(SoftRenderer, ClipFillTintAndAdditiveBlending) {
    SoftRenderer r(20, 20);
    r.clear({0, 0, 0, 255});
    r.pushClip(Affine::translate(5, 5), 10, 10);
    r.fillRect(Affine{}, 20, 20, {200, 100, 50, 255}, 1);
    r.popClip();
    EXPECT_EQ(r.target().at(4, 4), (Color{0, 0, 0, 255}));
    EXPECT_EQ(r.target().at(5, 5), (Color{200, 100, 50, 255}));
    EXPECT_EQ(r.target().at(14, 14), (Color{200, 100, 50, 255}));
    EXPECT_EQ(r.target().at(15, 15), (Color{0, 0, 0, 255}));

    Bitmap white(2, 2);
    white.fill(colors::white);
    DrawStyle tint;
    tint.tint = {0, 255, 0, 128};
    r.drawBitmap(white, Affine::translate(0, 0), 4, 4, tint);
    Color t = r.target().at(1, 1);
    EXPECT_EQ(t.r, 0);
    EXPECT_NEAR(t.g, 128, 1);

    DrawStyle add;
    add.blend = BlendMode::add;
    Bitmap grey(1, 1);
    grey.fill({100, 100, 100, 255});
    r.drawBitmap(grey, Affine::translate(10, 10), 1, 1, add);
    r.drawBitmap(grey, Affine::translate(10, 10), 1, 1, add);
    EXPECT_EQ(r.target().at(10, 10), (Color{255, 255, 250, 255}));  // red and green saturate
}
