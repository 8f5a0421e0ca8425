#pragma once
// The software renderer's pixel work: sampling a source image along one output row span and
// laying the samples on the output. Pixels are premultiplied 0xAARRGGBB.
//
// Every kernel has a plain form, one pixel at a time (namespace `plain`), which is the
// definition of what it draws, and a fast form that draws the very same pixels eight at a time
// with the vector unit where the machine has one. The renderer calls the fast forms; the tests
// hold them to the plain ones.

#include <algorithm>
#include <cstdint>

namespace engine::soft {

// ---- Pixel arithmetic -------------------------------------------------------------------

/// All four 8-bit lanes of `p` times m/255, rounded.
inline uint32_t mulLanes(uint32_t p, uint32_t m) {
    uint32_t rb = (p & 0x00FF00FFu) * m + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((p >> 8) & 0x00FF00FFu) * m + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

/// Premultiplied source over destination.
inline uint32_t over(uint32_t s, uint32_t d) {
    uint32_t sa = s >> 24;
    if (sa == 0xFF) return s;
    if (sa == 0) return d;
    return s + mulLanes(d, 255 - sa);
}

/// Lanes added with saturation (additive blending of premultiplied colour).
inline uint32_t addSat(uint32_t s, uint32_t d) {
    uint32_t rb = (d & 0x00FF00FFu) + (s & 0x00FF00FFu);
    uint32_t ag = ((d >> 8) & 0x00FF00FFu) + ((s >> 8) & 0x00FF00FFu);
    rb = (rb | (((rb >> 8) & 0x00010001u) * 0xFFu)) & 0x00FF00FFu;
    ag = (ag | (((ag >> 8) & 0x00010001u) * 0xFFu)) & 0x00FF00FFu;
    return rb | (ag << 8);
}

/// a + (b - a) * f / 32768 for one 8-bit lane, rounded half up: a step between two
/// neighbouring source pixels, `f` in 0..32767.
inline int lerpLane(int a, int b, int f) {
    return a + (((b - a) * f + 0x4000) >> 15);
}

inline uint32_t lerpPixel(uint32_t a, uint32_t b, int f) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= static_cast<uint32_t>(lerpLane(static_cast<int>((a >> shift) & 0xFF),
                                              static_cast<int>((b >> shift) & 0xFF), f))
               << shift;
    return out;
}

/// The filtered sample at 16.16 source position (u, v), measured like pixel centres (pixel
/// (i, j) covers [i, i + 1) x [j, j + 1)): between the four nearest pixels, first along the
/// row, then between the rows. Positions past the outer pixel centres take the edge pixels.
inline uint32_t sampleBilinear(const uint32_t* src, int stride, int w, int h, int64_t u,
                               int64_t v) {
    u -= 0x8000;
    v -= 0x8000;
    const int64_t iu = u >> 16, iv = v >> 16;
    const int fu = static_cast<int>((u & 0xFFFF) >> 1), fv = static_cast<int>((v & 0xFFFF) >> 1);
    const int x0 = static_cast<int>(std::clamp<int64_t>(iu, 0, w - 1));
    const int x1 = static_cast<int>(std::clamp<int64_t>(iu + 1, 0, w - 1));
    const int y0 = static_cast<int>(std::clamp<int64_t>(iv, 0, h - 1));
    const int y1 = static_cast<int>(std::clamp<int64_t>(iv + 1, 0, h - 1));
    const uint32_t* r0 = src + static_cast<size_t>(y0) * stride;
    const uint32_t* r1 = src + static_cast<size_t>(y1) * stride;
    return lerpPixel(lerpPixel(r0[x0], r0[x1], fu), lerpPixel(r1[x0], r1[x1], fu), fv);
}

// ---- Spans ------------------------------------------------------------------------------

/// Source pixels: `w` x `h` of them, rows `stride` pixels apart.
struct Source {
    const uint32_t* px = nullptr;
    int stride = 0, w = 0, h = 0;
};

/// Output pixels dst[x0, x1) of one row. (u, v) is the source position, in 16.16 fixed point,
/// of the centre of pixel x0; each pixel to the right moves it by (du, dv).
struct Span {
    uint32_t* dst = nullptr;
    int x0 = 0, x1 = 0;
    int64_t u = 0, v = 0, du = 0, dv = 0;
};

enum class Blend { over, add };

// Source pixel modifiers.
struct Plain {
    uint32_t operator()(uint32_t s) const { return s; }
};
struct Fade {
    uint32_t m;  ///< 0..255
    uint32_t operator()(uint32_t s) const { return mulLanes(s, m); }
};
/// Each lane times the same lane of `k`/255, rounded (a fade with a tint: `k` holds the alpha
/// and colour factors as a pixel does).
struct Scale {
    uint32_t k;
    uint32_t operator()(uint32_t s) const {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= mulLanes((s >> shift) & 0xFF, (k >> shift) & 0xFF) << shift;
        return out;
    }
};

// Blends.
struct Over {
    uint32_t operator()(uint32_t s, uint32_t d) const { return over(s, d); }
};
struct Add {
    uint32_t operator()(uint32_t s, uint32_t d) const { return addSat(s, d); }
};
struct Copy {
    uint32_t operator()(uint32_t s, uint32_t) const { return s; }
};

/// Nearest sampling: each output pixel takes the source pixel its centre falls in. Every
/// sample must lie inside the source.
template <class Mod, class Blender>
void spanNearest(const Span& sp, const Source& src, Mod mod, Blender blend) {
    int64_t u = sp.u, v = sp.v;
    for (int x = sp.x0; x < sp.x1; ++x) {
        uint32_t s =
            src.px[static_cast<size_t>(v >> 16) * src.stride + static_cast<size_t>(u >> 16)];
        if (s != 0) sp.dst[x] = blend(mod(s), sp.dst[x]);
        u += sp.du;
        v += sp.dv;
    }
}

/// Filtered sampling (sampleBilinear); samples may lie anywhere.
template <class Mod, class Blender>
void spanSmooth(const Span& sp, const Source& src, Mod mod, Blender blend) {
    int64_t u = sp.u, v = sp.v;
    for (int x = sp.x0; x < sp.x1; ++x) {
        uint32_t s = sampleBilinear(src.px, src.stride, src.w, src.h, u, v);
        if (s != 0) sp.dst[x] = blend(mod(s), sp.dst[x]);
        u += sp.du;
        v += sp.dv;
    }
}

/// `m`/255 in every lane, for Scale.
constexpr uint32_t fadeBy(uint32_t m) {
    return m * 0x01010101u;
}

namespace plain {
/// The source scaled lane by lane (Scale{k}) and blended, nearest sampling (every sample
/// inside).
void nearest(const Span& sp, const Source& src, uint32_t k, Blend blend);
/// The same with filtered sampling.
void smooth(const Span& sp, const Source& src, uint32_t k, Blend blend);
}  // namespace plain

/// The fast forms of plain::nearest and plain::smooth: the same pixels.
void nearest(const Span& sp, const Source& src, uint32_t k, Blend blend);
void smooth(const Span& sp, const Source& src, uint32_t k, Blend blend);

/// True when the fast forms use the vector unit on this machine (otherwise they are the
/// plain forms).
bool vectorised();

}  // namespace engine::soft
