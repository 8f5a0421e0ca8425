#include "engine/display/soft_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

namespace {

// Multiplies all four 8-bit lanes of `p` by m/255 (rounded).
inline uint32_t mulLanes(uint32_t p, uint32_t m) {
    uint32_t rb = (p & 0x00FF00FFu) * m + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((p >> 8) & 0x00FF00FFu) * m + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

// Premultiplied source over destination.
inline uint32_t over(uint32_t s, uint32_t d) {
    uint32_t sa = s >> 24;
    if (sa == 0xFF) return s;
    if (sa == 0) return d;
    return s + mulLanes(d, 255 - sa);
}

// Adds lanes with saturation (additive blending of premultiplied colour).
inline uint32_t addSat(uint32_t s, uint32_t d) {
    uint32_t rb = (d & 0x00FF00FFu) + (s & 0x00FF00FFu);
    uint32_t ag = ((d >> 8) & 0x00FF00FFu) + ((s >> 8) & 0x00FF00FFu);
    rb = (rb | (((rb >> 8) & 0x00010001u) * 0xFFu)) & 0x00FF00FFu;
    ag = (ag | (((ag >> 8) & 0x00010001u) * 0xFFu)) & 0x00FF00FFu;
    return rb | (ag << 8);
}

// Source pixel modifiers.
struct Plain {
    uint32_t operator()(uint32_t s) const { return s; }
};
struct Fade {
    uint32_t m;
    uint32_t operator()(uint32_t s) const { return mulLanes(s, m); }
};
struct Tint {
    uint32_t r, g, b, a;  // 0..255; colour lanes already include the fade
    uint32_t operator()(uint32_t s) const {
        uint32_t sa = ((s >> 24) * a + 127) / 255;
        uint32_t sr = (((s >> 16) & 0xFF) * r + 127) / 255;
        uint32_t sg = (((s >> 8) & 0xFF) * g + 127) / 255;
        uint32_t sb = ((s & 0xFF) * b + 127) / 255;
        return (sa << 24) | (sr << 16) | (sg << 8) | sb;
    }
};

struct Over {
    uint32_t operator()(uint32_t s, uint32_t d) const { return over(s, d); }
};
struct Add {
    uint32_t operator()(uint32_t s, uint32_t d) const { return addSat(s, d); }
};
struct Copy {
    uint32_t operator()(uint32_t s, uint32_t) const { return s; }
};

// One row span: output pixels [x0, x1) of `dst`, source position (u, v) in 16.16 fixed point
// stepping by (du, dv) per pixel; every sample lies inside the source (checked by the caller).
template <class Mod, class Blend>
void spanNearest(uint32_t* dst, int x0, int x1, int64_t u, int64_t v, int64_t du, int64_t dv,
                 const uint32_t* src, int stride, Mod mod, Blend blend) {
    for (int x = x0; x < x1; ++x) {
        uint32_t s = src[static_cast<size_t>(v >> 16) * stride + static_cast<size_t>(u >> 16)];
        if (s != 0) dst[x] = blend(mod(s), dst[x]);
        u += du;
        v += dv;
    }
}

// The common case, four pixels at a time: source over destination, optionally faded by m/255.
// Rows of an image that is not turned read the source straight along its row.
inline void spanOver(uint32_t* dst, int x0, int x1, int64_t u, int64_t v, int64_t du, int64_t dv, const uint32_t* src,
                     int stride, uint32_t m) {
    int x = x0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i c128 = _mm_set1_epi16(128);
    const __m128i fade = _mm_set1_epi16(static_cast<short>(m));
    // x * y / 255, rounded, on 16-bit lanes holding 8-bit values.
    auto mul255 = [&](__m128i a, __m128i b) {
        __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), c128);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    auto alphas = [](__m128i px) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px, 0xFF), 0xFF); };
    const bool straight = dv == 0 && du == 65536;
    const uint32_t* srow = dv == 0 ? src + static_cast<size_t>(v >> 16) * stride : nullptr;
    for (; x + 4 <= x1; x += 4) {
        __m128i s;
        if (straight) {
            s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(srow + (u >> 16)));
        } else if (srow) {
            uint32_t a = srow[u >> 16], b = srow[(u + du) >> 16], c = srow[(u + 2 * du) >> 16],
                     d = srow[(u + 3 * du) >> 16];
            s = _mm_set_epi32(static_cast<int>(d), static_cast<int>(c), static_cast<int>(b), static_cast<int>(a));
        } else {
            auto at = [&](int k) {
                return static_cast<int>(src[static_cast<size_t>((v + k * dv) >> 16) * stride +
                                            static_cast<size_t>((u + k * du) >> 16)]);
            };
            s = _mm_set_epi32(at(3), at(2), at(1), at(0));
            v += 4 * dv;
        }
        u += 4 * du;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF) continue;  // all clear
        __m128i* dp = reinterpret_cast<__m128i*>(dst + x);
        __m128i d = _mm_loadu_si128(dp);
        __m128i sl = _mm_unpacklo_epi8(s, zero), sh = _mm_unpackhi_epi8(s, zero);
        if (m != 255) {
            sl = mul255(sl, fade);
            sh = mul255(sh, fade);
        }
        __m128i dl = _mm_unpacklo_epi8(d, zero), dh = _mm_unpackhi_epi8(d, zero);
        __m128i rl = _mm_add_epi16(sl, mul255(dl, _mm_sub_epi16(c255, alphas(sl))));
        __m128i rh = _mm_add_epi16(sh, mul255(dh, _mm_sub_epi16(c255, alphas(sh))));
        _mm_storeu_si128(dp, _mm_packus_epi16(rl, rh));
    }
#endif
    for (; x < x1; ++x) {
        uint32_t s = src[static_cast<size_t>(v >> 16) * stride + static_cast<size_t>(u >> 16)];
        if (s != 0) dst[x] = over(m == 255 ? s : mulLanes(s, m), dst[x]);
        u += du;
        v += dv;
    }
}

// Bilinear sample at 16.16 (u, v), with (u, v) measured from pixel centres; clamps at edges.
inline uint32_t sampleBilinear(const uint32_t* src, int stride, int w, int h, int64_t u, int64_t v) {
    u -= 0x8000;
    v -= 0x8000;
    int64_t iu = u >> 16, iv = v >> 16;
    uint32_t fu = static_cast<uint32_t>((u >> 8) & 0xFF), fv = static_cast<uint32_t>((v >> 8) & 0xFF);
    int x0 = static_cast<int>(std::clamp<int64_t>(iu, 0, w - 1));
    int x1 = static_cast<int>(std::clamp<int64_t>(iu + 1, 0, w - 1));
    int y0 = static_cast<int>(std::clamp<int64_t>(iv, 0, h - 1));
    int y1 = static_cast<int>(std::clamp<int64_t>(iv + 1, 0, h - 1));
    const uint32_t* r0 = src + static_cast<size_t>(y0) * stride;
    const uint32_t* r1 = src + static_cast<size_t>(y1) * stride;
    auto lerp = [](uint32_t a, uint32_t b, uint32_t f) {
        return mulLanes(a, 255 - f) + mulLanes(b, f);
    };
    return lerp(lerp(r0[x0], r0[x1], fu), lerp(r1[x0], r1[x1], fu), fv);
}

template <class Mod, class Blend>
void spanSmooth(uint32_t* dst, int x0, int x1, int64_t u, int64_t v, int64_t du, int64_t dv,
                const uint32_t* src, int stride, int w, int h, Mod mod, Blend blend) {
    for (int x = x0; x < x1; ++x) {
        uint32_t s = sampleBilinear(src, stride, w, h, u, v);
        if (s != 0) dst[x] = blend(mod(s), dst[x]);
        u += du;
        v += dv;
    }
}

// Where along a row a linear coordinate f(x) = f0 + df * x stays in [0, limit).
inline void narrow(double f0, double df, double limit, double& lo, double& hi) {
    if (std::abs(df) < 1e-12) {
        if (f0 < 0 || f0 >= limit) {
            lo = 1;
            hi = 0;
        }
        return;
    }
    double a = (0 - f0) / df, b = (limit - f0) / df;
    if (a > b) std::swap(a, b);
    lo = std::max(lo, a);
    hi = std::min(hi, b);
}

struct Placement {
    // Output pixel -> source position (in source pixels).
    Affine inv;
    int y0, y1, cx0, cx1;  // rows to walk, clip columns
    bool ok = false;
};

Placement place(const Affine& toPixels, int sw, int sh, int cx0, int cy0, int cx1, int cy1) {
    Placement p;
    auto inv = toPixels.inverse();
    if (!inv || sw <= 0 || sh <= 0) return p;
    Bounds b = toPixels.boundsOf(sw, sh);
    p.y0 = std::max(cy0, static_cast<int>(std::floor(b.yMin)));
    p.y1 = std::min(cy1, static_cast<int>(std::ceil(b.yMax)));
    p.cx0 = std::max(cx0, static_cast<int>(std::floor(b.xMin)));
    p.cx1 = std::min(cx1, static_cast<int>(std::ceil(b.xMax)));
    p.inv = *inv;
    p.ok = p.y0 < p.y1 && p.cx0 < p.cx1;
    return p;
}

// Calls fn(row, x0, x1, u, v, du, dv) for each row span of the placed source rectangle
// (sw x sh source pixels), u/v in 16.16 fixed point, all samples inside the source.
//
// Spans are handed out in blocks of kBandRows rows by kChunk columns rather than row by row:
// a turned image is read along slanted lines, and within such a block the source lines of
// one row are still in the cache for the next, where whole rows would have pushed them out.
constexpr int kBandRows = 16;
constexpr int kChunk = 64;

template <class Fn>
void walk(const Placement& p, int sw, int sh, Fn&& fn) {
    const Affine& n = p.inv;
    const int64_t du = std::llround(n.a * 65536.0), dv = std::llround(n.b * 65536.0);
    const int64_t limU = static_cast<int64_t>(sw) << 16, limV = static_cast<int64_t>(sh) << 16;
    struct Span {
        int x0, x1;
        int64_t u, v;
    };
    Span spans[kBandRows];
    if (n.b == 0 && n.c == 0) {
        // Not turned: every row spans the same columns and reads along one source row.
        double u0 = n.tx + n.a * 0.5;
        double lo = p.cx0, hi = p.cx1;
        narrow(u0, n.a, sw, lo, hi);
        if (!(lo < hi)) return;
        int x0 = std::max(p.cx0, static_cast<int>(std::ceil(lo - 1e-9)));
        int x1 = std::min(p.cx1, static_cast<int>(std::ceil(hi - 1e-9)));
        int64_t u = std::llround((u0 + n.a * x0) * 65536.0);
        while (x0 < x1 && (u < 0 || u >= limU)) {
            ++x0;
            u += du;
        }
        while (x0 < x1 && (u + du * (x1 - 1 - x0) < 0 || u + du * (x1 - 1 - x0) >= limU)) --x1;
        if (x0 >= x1) return;
        for (int y = p.y0; y < p.y1; ++y) {
            int64_t v = std::llround((n.d * (y + 0.5) + n.ty) * 65536.0);
            if (v >= 0 && v < limV) fn(y, x0, x1, u, v, du, int64_t{0});
        }
        return;
    }
    for (int band = p.y0; band < p.y1; band += kBandRows) {
        int rows = std::min(kBandRows, p.y1 - band);
        int minX = p.cx1, maxX = p.cx0;
        for (int i = 0; i < rows; ++i) {
            Span& sp = spans[i];
            sp.x0 = sp.x1 = 0;
            double py = band + i + 0.5;
            // Source position of the centre of pixel (0, y), and the span where it stays inside.
            double u0 = n.c * py + n.tx + n.a * 0.5, v0 = n.d * py + n.ty + n.b * 0.5;
            double lo = p.cx0, hi = p.cx1;
            narrow(u0, n.a, sw, lo, hi);
            narrow(v0, n.b, sh, lo, hi);
            if (!(lo < hi)) continue;
            int x0 = std::max(p.cx0, static_cast<int>(std::ceil(lo - 1e-9)));
            int x1 = std::min(p.cx1, static_cast<int>(std::ceil(hi - 1e-9)));
            if (x0 >= x1) continue;
            int64_t u = std::llround((u0 + n.a * x0) * 65536.0);
            int64_t v = std::llround((v0 + n.b * x0) * 65536.0);
            // Fixed-point rounding may put an end sample just outside: trim the ends until
            // both are inside. The span is straight, so every sample between two inside ones
            // is inside too.
            auto inside = [&](int64_t uu, int64_t vv) { return uu >= 0 && vv >= 0 && uu < limU && vv < limV; };
            while (x0 < x1 && !inside(u, v)) {
                ++x0;
                u += du;
                v += dv;
            }
            while (x0 < x1 && !inside(u + du * (x1 - 1 - x0), v + dv * (x1 - 1 - x0))) --x1;
            if (x0 >= x1) continue;
            sp = Span{x0, x1, u, v};
            minX = std::min(minX, x0);
            maxX = std::max(maxX, x1);
        }
        for (int cx = minX; cx < maxX; cx += kChunk) {
            int cEnd = std::min(maxX, cx + kChunk);
            for (int i = 0; i < rows; ++i) {
                const Span& sp = spans[i];
                int a = std::max(sp.x0, cx), b = std::min(sp.x1, cEnd);
                if (a >= b) continue;
                int64_t k = a - sp.x0;
                fn(band + i, a, b, sp.u + du * k, sp.v + dv * k, du, dv);
            }
        }
    }
}

}  // namespace

SoftRenderer::SoftRenderer(int width, int height) : target_(width, height) {}

void SoftRenderer::resize(int width, int height) { target_ = Bitmap(width, height); }

void SoftRenderer::clear(Color c) {
    c.a = 255;
    target_.fill(c);
}

void SoftRenderer::drawBitmap(const Bitmap& bitmap, const SourceRect& srcIn, const Affine& world, double w,
                              double h, const DrawStyle& style) {
    SourceRect src = srcIn;
    src.x = std::clamp(src.x, 0, bitmap.width());
    src.y = std::clamp(src.y, 0, bitmap.height());
    src.w = std::clamp(src.w, 0, bitmap.width() - src.x);
    src.h = std::clamp(src.h, 0, bitmap.height() - src.y);
    if (src.w <= 0 || src.h <= 0 || w <= 0 || h <= 0) return;
    double alpha = std::clamp(style.alpha, 0.0, 1.0) * style.tint.a / 255.0;
    uint32_t fade = static_cast<uint32_t>(std::lround(alpha * 255));
    if (fade == 0) return;

    Affine toPixels = view() * world * Affine::scale(w / src.w, h / src.h);
    PixelBox clip = clipBox();
    Placement p = place(toPixels, src.w, src.h, clip.x0, clip.y0, clip.x1, clip.y1);
    if (!p.ok) return;

    const uint32_t* base = bitmap.data() + static_cast<size_t>(src.y) * bitmap.width() + src.x;
    const int stride = bitmap.width();
    const bool tinted = style.tint.r != 255 || style.tint.g != 255 || style.tint.b != 255;
    const Tint tint{(style.tint.r * fade + 127) / 255, (style.tint.g * fade + 127) / 255,
                    (style.tint.b * fade + 127) / 255, fade};

    auto run = [&](auto mod, auto blend) {
        walk(p, src.w, src.h, [&](int y, int x0, int x1, int64_t u, int64_t v, int64_t du, int64_t dv) {
            uint32_t* row = target_.row(y);
            if (style.smooth)
                spanSmooth(row, x0, x1, u, v, du, dv, base, stride, src.w, src.h, mod, blend);
            else
                spanNearest(row, x0, x1, u, v, du, dv, base, stride, mod, blend);
        });
    };
    if (style.blend == BlendMode::add) {
        if (tinted) run(tint, Add{});
        else if (fade < 255) run(Fade{fade}, Add{});
        else run(Plain{}, Add{});
        return;
    }
    if (tinted) {
        run(tint, Over{});
    } else if (bitmap.opaque() && fade == 255) {
        run(Plain{}, Copy{});
    } else if (style.smooth) {
        if (fade < 255) run(Fade{fade}, Over{});
        else run(Plain{}, Over{});
    } else {
        walk(p, src.w, src.h, [&](int y, int x0, int x1, int64_t u, int64_t v, int64_t du, int64_t dv) {
            spanOver(target_.row(y), x0, x1, u, v, du, dv, base, stride, fade);
        });
    }
}

void SoftRenderer::fillRect(const Affine& world, double w, double h, Color color, double alpha) {
    double a = std::clamp(alpha, 0.0, 1.0) * color.a / 255.0;
    uint8_t a8 = static_cast<uint8_t>(std::lround(a * 255));
    if (a8 == 0 || w <= 0 || h <= 0) return;
    uint32_t px = Bitmap::pack(Color{color.r, color.g, color.b, a8});
    Affine toPixels = view() * world;
    PixelBox clip = clipBox();
    // Walk a 1x1 "source" stretched over the box: the same pixel-centre rule as images.
    Placement p = place(toPixels * Affine::scale(w, h), 1, 1, clip.x0, clip.y0, clip.x1, clip.y1);
    if (!p.ok) return;
    walk(p, 1, 1, [&](int y, int x0, int x1, int64_t, int64_t, int64_t, int64_t) {
        uint32_t* row = target_.row(y);
        if (a8 == 255) {
            std::fill(row + x0, row + x1, px);
        } else {
            for (int x = x0; x < x1; ++x) row[x] = over(px, row[x]);
        }
    });
}

std::shared_ptr<Bitmap> SoftRenderer::readPixels() { return std::make_shared<Bitmap>(target_); }

}  // namespace engine
