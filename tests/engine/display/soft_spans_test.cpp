// The fast span kernels against the plain ones: they must draw the very same pixels, for
// every placement the renderer can hand them, and nothing outside their span.

#include "engine/display/soft_spans.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/display/soft_renderer.hpp"

using namespace engine;

namespace {

// A soft glow like the game's flares: a bright core, rays, alpha fading to nothing at the
// rim, and clear corners.
Bitmap glow(int size) {
    Bitmap b(size, size);
    const double c = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - c, dy = y + 0.5 - c;
            const double r = std::hypot(dx, dy) / (c * 0.94);
            const double ray = std::min(std::abs(dx), std::abs(dy)) < size / 20.0 ? 0.4 : 0.0;
            const double a = std::clamp((1 - r) * 0.9 + ray * (1 - r), 0.0, 1.0);
            b.row(y)[x] =
                Bitmap::pack({255, static_cast<uint8_t>(200 + 55 * (1 - r > 0 ? 1 - r : 0)), 90,
                              static_cast<uint8_t>(std::lround(a * 255))});
        }
    b.markChanged();
    return b;
}

// Random premultiplied pixels: colour never above alpha; some clear, some opaque.
uint32_t randomPixel(std::mt19937& rng) {
    const uint32_t kind = rng() % 8;
    if (kind == 0) return 0;
    const uint32_t a = kind == 1 ? 255 : rng() % 256;
    auto lane = [&] { return a == 0 ? 0 : rng() % (a + 1); };
    return (a << 24) | (lane() << 16) | (lane() << 8) | lane();
}

Bitmap noise(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.row(y)[x] = randomPixel(rng);
    b.markChanged();
    return b;
}

// Opaque noise, for an output background on which a wrong blend shows.
Bitmap opaqueNoise(int w, int h, uint32_t seed) {
    Bitmap b = noise(w, h, seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.row(y)[x] |= 0xFF000000u;
    b.markChanged();
    return b;
}

std::string hex(uint32_t p) {
    char s[12];
    std::snprintf(s, sizeof s, "%08X", p);
    return s;
}

}  // namespace

TEST(SoftSpans, FastKernelsDrawWhatThePlainOnesDraw) {
    if (!soft::vectorised())
        GTEST_SKIP() << "no vector kernels on this machine: both forms are the plain one";
    // A page of glyphs: the source rectangle sits inside other opaque pixels, so a sample
    // that strays out of it shows.
    Bitmap page = opaqueNoise(30, 20, 3);
    for (int y = 3; y < 10; ++y)
        for (int x = 5; x < 16; ++x)
            page.row(y)[x] = noise(1, 1, static_cast<uint32_t>(x * 31 + y)).row(0)[0];
    const Bitmap flare = glow(64), speckle = noise(13, 9, 11);
    Bitmap dot(1, 1);
    dot.row(0)[0] = 0xC0804020u;
    struct Source {
        const char* name;
        const Bitmap* bitmap;
        SourceRect rect;
    } sources[] = {
        {"glow", &flare, {0, 0, 64, 64}},
        {"speckle", &speckle, {0, 0, 13, 9}},
        {"glyph in a page", &page, {5, 3, 11, 7}},
        {"one pixel", &dot, {0, 0, 1, 1}},
    };
    struct Case {
        const Source* src;
        double angle, scale, alpha;
        Color tint;
        BlendMode blend;
        bool smooth, clip;
        std::string name() const {
            return std::string(src->name) + " turned " + std::to_string(angle) + " scaled " +
                   std::to_string(scale) + " alpha " + std::to_string(alpha) + " tint " +
                   hex(Bitmap::pack(tint)) + (blend == BlendMode::add ? " added" : " over") +
                   (smooth ? " smooth" : " nearest") + (clip ? " clipped" : "");
        }
    };
    std::vector<Case> cases;
    for (const Source& src : sources)
        for (double angle : {0.0, 33.0, 90.0, 180.0, -147.0})
            for (double scale : {0.37, 1.0, 1.6, 3.2})
                for (double alpha : {1.0, 0.55, 0.01})
                    for (Color tint :
                         {colors::white, Color{255, 140, 20, 255}, Color{90, 255, 200, 160}})
                        for (BlendMode blend : {BlendMode::normal, BlendMode::add})
                            for (bool smooth : {false, true})
                                for (bool clip : {false, true})
                                    cases.push_back(
                                        {&src, angle, scale, alpha, tint, blend, smooth, clip});

    constexpr int kSize = 80;
    SoftRenderer fast(kSize, kSize), plain(kSize, kSize);
    plain.usePlainKernels(true);
    const Bitmap background = opaqueNoise(kSize, kSize, 1);
    for (const Case& c : cases) {
        DrawStyle style;
        style.alpha = c.alpha;
        style.tint = c.tint;
        style.blend = c.blend;
        style.smooth = c.smooth;
        const double w = c.src->rect.w * 3, h = c.src->rect.h * 3;
        const Affine place = Affine::translate(40.3, 39.7) * Affine::rotate(c.angle) *
                             Affine::scale(c.scale, c.scale) * Affine::translate(-w / 2, -h / 2);
        for (SoftRenderer* r : {&fast, &plain}) {
            r->drawBitmap(background, Affine{}, kSize, kSize, DrawStyle{});
            if (c.clip) r->pushClip(Affine::translate(23, 31), 37, 19);
            r->drawBitmap(*c.src->bitmap, c.src->rect, place, w, h, style);
            if (c.clip) r->popClip();
        }
        bool drew = false, same = true;
        for (int y = 0; y < kSize && same; ++y)
            for (int x = 0; x < kSize && same; ++x) {
                const uint32_t want = plain.target().row(y)[x], got = fast.target().row(y)[x];
                drew = drew || want != background.row(y)[x];
                if (got != want) {
                    ADD_FAILURE() << c.name() << ": pixel (" << x << ", " << y << ") is "
                                  << hex(got) << ", the plain kernels draw " << hex(want);
                    same = false;
                }
            }
        // (The faintest fades may round every lane to nothing.)
        if (c.alpha > 0.1) {
            EXPECT_TRUE(drew || !same) << c.name() << " drew nothing";
        }
    }
}

// Spans of every length up to a few vector widths, starting anywhere on and around the
// source (filtered sampling takes any position; nearest only positions inside), stepping
// every way. The pixels beside the span stay as they were.
TEST(SoftSpans, EveryLengthAndPlaceOfASpan) {
    if (!soft::vectorised())
        GTEST_SKIP() << "no vector kernels on this machine: both forms are the plain one";
    constexpr int kW = 9, kH = 6, kFrame = 3, kStride = kW + 2 * kFrame;
    // The source in a frame of other pixels, rows kStride apart.
    const Bitmap framed = noise(kStride, kH + 2 * kFrame, 21);
    const soft::Source src{framed.row(kFrame) + kFrame, kStride, kW, kH};
    std::mt19937 rng(99);
    auto uniform = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    auto fixed = [](double f) { return static_cast<int64_t>(std::llround(f * 65536)); };
    for (int n = 0; n <= 27; ++n)
        for (int trial = 0; trial < 40; ++trial)
            for (soft::Blend blend : {soft::Blend::over, soft::Blend::add}) {
                // No fade, a fade, or a fade with a tint (colour factors at most the alpha's,
                // as the renderer makes them).
                const uint32_t a = rng() % 256;
                auto upTo = [&](uint32_t top) { return rng() % (top + 1); };
                const uint32_t fade = trial % 3 == 0 ? soft::fadeBy(255)
                                      : trial % 3 == 1
                                          ? soft::fadeBy(a)
                                          : (a << 24) | (upTo(a) << 16) | (upTo(a) << 8) | upTo(a);
                std::vector<uint32_t> dstFast(n + 10), dstPlain;
                for (auto& p : dstFast) p = 0xFF000000u | (rng() & 0xFFFFFFu);
                dstPlain = dstFast;
                auto span = [&](std::vector<uint32_t>& dst, int64_t u, int64_t v, int64_t du,
                                int64_t dv) {
                    return soft::Span{dst.data(), 5, 5 + n, u, v, du, dv};
                };
                // Filtered: from anywhere around the source, any step.
                const int64_t u = fixed(uniform(-2, kW + 2)), v = fixed(uniform(-2, kH + 2));
                const int64_t du = trial % 5 == 0 ? 0 : fixed(uniform(-1.3, 1.3));
                const int64_t dv = trial % 7 == 0 ? 0 : fixed(uniform(-1.3, 1.3));
                soft::smooth(span(dstFast, u, v, du, dv), src, fade, blend);
                soft::plain::smooth(span(dstPlain, u, v, du, dv), src, fade, blend);
                EXPECT_EQ(dstFast, dstPlain) << "smooth, " << n << " pixels, trial " << trial;
                // Nearest: from one point inside to another.
                const double u0 = uniform(0, kW - 1e-3), v0 = uniform(0, kH - 1e-3),
                             u1 = uniform(0, kW - 1e-3), v1 = uniform(0, kH - 1e-3);
                const int64_t nu = fixed(u0), nv = fixed(v0);
                const int64_t ndu = n > 1 ? (fixed(u1) - nu) / (n - 1) : 0,
                              ndv = n > 1 ? (fixed(v1) - nv) / (n - 1) : 0;
                soft::nearest(span(dstFast, nu, nv, ndu, ndv), src, fade, blend);
                soft::plain::nearest(span(dstPlain, nu, nv, ndu, ndv), src, fade, blend);
                EXPECT_EQ(dstFast, dstPlain) << "nearest, " << n << " pixels, trial " << trial;
            }
}

// Filtering itself: a black-to-white pair stretched over eight pixels is a ramp between the
// two pixel centres and holds the end colours beyond them.
TEST(SoftSpans, FilteringRampsBetweenPixelCentres) {
    Bitmap pair(2, 1);
    pair.row(0)[0] = 0xFF000000u;
    pair.row(0)[1] = 0xFFFFFFFFu;
    for (bool plainKernels : {false, true}) {
        SoftRenderer r(8, 1);
        r.usePlainKernels(plainKernels);
        r.clear(colors::black);
        DrawStyle style;
        style.smooth = true;
        r.drawBitmap(pair, Affine{}, 8, 1, style);
        for (int x = 0; x < 8; ++x) {
            // Output pixel x's centre in source pixels, measured from the first pixel's centre.
            const double t = std::clamp((x + 0.5) / 4 - 0.5, 0.0, 1.0);
            EXPECT_NEAR(r.target().at(x, 0).r, 255 * t, 1)
                << "pixel " << x << (plainKernels ? " (plain)" : "");
        }
    }
}
