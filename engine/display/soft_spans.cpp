#include "engine/display/soft_spans.hpp"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define QUILLOW_SPANS_X86 1
#include <immintrin.h>
#endif

namespace engine::soft {

namespace plain {

// A uniform fade takes the shorter road (the same pixels as Scale).
template <class Kernel>
void scaled(Kernel kernel, uint32_t k, Blend blend) {
    if (k == fadeBy(k & 0xFF)) {
        if (blend == Blend::add)
            kernel(Fade{k & 0xFF}, Add{});
        else
            kernel(Fade{k & 0xFF}, Over{});
    } else {
        if (blend == Blend::add)
            kernel(Scale{k}, Add{});
        else
            kernel(Scale{k}, Over{});
    }
}

void nearest(const Span& sp, const Source& src, uint32_t k, Blend blend) {
    scaled([&](auto mod, auto blender) { spanNearest(sp, src, mod, blender); }, k, blend);
}

void smooth(const Span& sp, const Source& src, uint32_t k, Blend blend) {
    scaled([&](auto mod, auto blender) { spanSmooth(sp, src, mod, blender); }, k, blend);
}

}  // namespace plain

namespace {

// The span from pixel k of `sp` to pixel `end`, its source position moved along.
Span part(const Span& sp, int64_t k, int64_t end) {
    Span out = sp;
    out.x0 = sp.x0 + static_cast<int>(k);
    out.x1 = sp.x0 + static_cast<int>(end);
    out.u = sp.u + sp.du * k;
    out.v = sp.v + sp.dv * k;
    return out;
}

int64_t floorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
int64_t ceilDiv(int64_t a, int64_t b) {
    return -floorDiv(-a, b);
}

// Narrows [a, b) to the k where lo <= f + df * k < hi.
void keepWithin(int64_t f, int64_t df, int64_t lo, int64_t hi, int64_t& a, int64_t& b) {
    if (df == 0) {
        if (f < lo || f >= hi) b = a;
    } else if (df > 0) {
        a = std::max(a, ceilDiv(lo - f, df));
        b = std::min(b, ceilDiv(hi - f, df));
    } else {
        a = std::max(a, floorDiv(f - hi, -df) + 1);
        b = std::min(b, floorDiv(f - lo, -df) + 1);
    }
}

#if defined(QUILLOW_SPANS_X86)

#define QUILLOW_AVX2 __attribute__((target("avx2")))

bool hasAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

// The vector code keeps positions and pixel indices in 32-bit lanes (16.16 positions, and the
// row times the stride by 16-bit multiplies), which holds below 32768 pixels a side.
bool fitsLanes(const Source& src) {
    return src.w < 32768 && src.h < 32768 && src.stride < 32768;
}

// x * y / 255 rounded, on 16-bit lanes holding 8-bit values (as mulLanes).
QUILLOW_AVX2 inline __m256i mul255(__m256i a, __m256i b) {
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// Each pixel's alpha in all four of its lanes.
QUILLOW_AVX2 inline __m256i alphas(__m256i px) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(px, 0xFF), 0xFF);
}

// Lays eight source pixels, given as 16-bit lanes (pixels 0, 1, 4, 5 in `lo` and 2, 3, 6, 7
// in `hi`, as _mm256_unpack*_epi8 leaves them), on dst[0, 8): scaled lane by lane by k/255,
// then over or added. The same arithmetic as Scale with over() and addSat(). Only the pixels
// whose lane is set in `mask` are read and written.
QUILLOW_AVX2 inline void lay(uint32_t* dst, __m256i lo, __m256i hi, uint32_t k, Blend blend,
                             __m256i mask) {
    if (k != 0xFFFFFFFFu) {
        const __m256i scale = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(k)));
        lo = mul255(lo, scale);
        hi = mul255(hi, scale);
    }
    auto* dp = reinterpret_cast<int*>(dst);
    const bool whole = _mm256_movemask_epi8(mask) == -1;
    const __m256i d = whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp))
                            : _mm256_maskload_epi32(dp, mask);
    __m256i r;
    if (blend == Blend::add) {
        r = _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), d);
    } else {
        const __m256i zero = _mm256_setzero_si256(), c255 = _mm256_set1_epi16(255);
        const __m256i dl = _mm256_unpacklo_epi8(d, zero), dh = _mm256_unpackhi_epi8(d, zero);
        const __m256i rl = _mm256_add_epi16(lo, mul255(dl, _mm256_sub_epi16(c255, alphas(lo))));
        const __m256i rh = _mm256_add_epi16(hi, mul255(dh, _mm256_sub_epi16(c255, alphas(hi))));
        r = _mm256_packus_epi16(rl, rh);
    }
    if (whole)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp), r);
    else
        _mm256_maskstore_epi32(dp, mask, r);
}

// Lanes 0 .. count - 1 set (all eight from count 8 on).
QUILLOW_AVX2 inline __m256i firstLanes(int64_t count) {
    const __m256i k = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(std::min<int64_t>(count, 8))), k);
}

// The 16.16 position of eight pixels in a row, first at f, each the next by df. The lanes
// wrap as 32-bit numbers; those of pixels inside the span hold their true value.
QUILLOW_AVX2 inline __m256i lanes(int64_t f, int64_t df) {
    const __m256i k = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const auto f32 = static_cast<int>(static_cast<uint32_t>(f));
    const auto df32 = static_cast<int>(static_cast<uint32_t>(df));
    return _mm256_add_epi32(_mm256_set1_epi32(f32), _mm256_mullo_epi32(k, _mm256_set1_epi32(df32)));
}

QUILLOW_AVX2 inline __m256i step8(int64_t df) {
    return _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(df * 8)));
}

// Indices of the source pixels that hold the 16.16 positions (u, v), all inside.
QUILLOW_AVX2 inline __m256i indices(__m256i u, __m256i v, __m256i stride) {
    return _mm256_add_epi32(_mm256_madd_epi16(_mm256_srli_epi32(v, 16), stride),
                            _mm256_srli_epi32(u, 16));
}

// The eight source pixels at `at`. Eight plain loads: on the processors we measured they
// beat a gather instruction.
QUILLOW_AVX2 inline __m256i fetch8(const uint32_t* px, __m256i at) {
    alignas(32) uint32_t i[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(i), at);
    auto p = [&](int k) { return static_cast<int>(px[i[k]]); };
    return _mm256_setr_epi32(p(0), p(1), p(2), p(3), p(4), p(5), p(6), p(7));
}

QUILLOW_AVX2 void nearestAvx2(const Span& sp, const Source& src, uint32_t scale, Blend blend) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i stride = _mm256_set1_epi32(src.stride);
    const auto* base = reinterpret_cast<const int*>(src.px);
    const bool straight = sp.dv == 0 && sp.du == 65536;
    __m256i u = lanes(sp.u, sp.du), v = lanes(sp.v, sp.dv);
    const __m256i du8 = step8(sp.du), dv8 = step8(sp.dv);
    const int64_t n = sp.x1 - sp.x0;
    for (int64_t k = 0; k < n; k += 8) {
        const __m256i mask = firstLanes(n - k);
        __m256i s;
        if (straight && k + 8 <= n) {
            const uint32_t* at =
                src.px + static_cast<size_t>(sp.v >> 16) * src.stride + ((sp.u >> 16) + k);
            s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        } else if (k + 8 <= n) {
            s = fetch8(src.px, indices(u, v, stride));
        } else {
            s = _mm256_mask_i32gather_epi32(zero, base, indices(u, v, stride), mask, 4);
        }
        u = _mm256_add_epi32(u, du8);
        v = _mm256_add_epi32(v, dv8);
        if (_mm256_testz_si256(s, s)) continue;  // all clear
        lay(sp.dst + sp.x0 + k, _mm256_unpacklo_epi8(s, zero), _mm256_unpackhi_epi8(s, zero), scale,
            blend, mask);
    }
}

// a + (b - a) * f on 16-bit lanes, rounded as lerpLane: _mm256_mulhrs_epi16 is
// (x * y + 0x4000) >> 15.
QUILLOW_AVX2 inline __m256i lerp(__m256i a, __m256i b, __m256i f) {
    return _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(b, a), f));
}

// Eight pixels' fractions (32-bit lanes) each in all four lanes of its pixel, laid out as
// _mm256_unpacklo_epi8 (lo) and _mm256_unpackhi_epi8 (hi) lay out the pixels.
QUILLOW_AVX2 inline void spread(__m256i f, __m256i& lo, __m256i& hi) {
    const __m256i pair = _mm256_or_si256(f, _mm256_slli_epi32(f, 16));
    lo = _mm256_unpacklo_epi32(pair, pair);
    hi = _mm256_unpackhi_epi32(pair, pair);
}

// The source pixels at `at` (left) and the ones beside them (right), read as eight pairs.
QUILLOW_AVX2 inline void neighbours8(const uint32_t* px, __m256i at, __m256i& left,
                                     __m256i& right) {
    alignas(32) uint32_t i[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(i), at);
    auto pair = [&](int k) {
        long long both;
        std::memcpy(&both, px + i[k], sizeof both);
        return both;
    };
    // [l0 r0 l1 r1 | l2 r2 l3 r3] -> [l0 l1 r0 r1 | l2 l3 r2 r3], and so for pixels 4 to 7;
    // then the lefts and the rights together, and their quarters back in order.
    const __m256i a =
        _mm256_shuffle_epi32(_mm256_setr_epi64x(pair(0), pair(1), pair(2), pair(3)), 0xD8);
    const __m256i b =
        _mm256_shuffle_epi32(_mm256_setr_epi64x(pair(4), pair(5), pair(6), pair(7)), 0xD8);
    left = _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(a, b), 0xD8);
    right = _mm256_permute4x64_epi64(_mm256_unpackhi_epi64(a, b), 0xD8);
}

// Filtered sampling with all four neighbours of every sample inside the source, so no edge
// is clamped: the same arithmetic as sampleBilinear.
QUILLOW_AVX2 void smoothAvx2(const Span& sp, const Source& src, uint32_t scale, Blend blend) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    const __m256i stride = _mm256_set1_epi32(src.stride);
    const auto* topLeft = reinterpret_cast<const int*>(src.px);
    const int* bottomLeft = topLeft + src.stride;
    __m256i u = lanes(sp.u - 0x8000, sp.du), v = lanes(sp.v - 0x8000, sp.dv);
    const __m256i du8 = step8(sp.du), dv8 = step8(sp.dv);
    const int64_t n = sp.x1 - sp.x0;
    for (int64_t k = 0; k < n; k += 8) {
        const __m256i mask = firstLanes(n - k);
        const __m256i at = indices(u, v, stride);
        __m256i tl, tr, bl, br;
        if (k + 8 <= n) {
            neighbours8(src.px, at, tl, tr);
            neighbours8(src.px + src.stride, at, bl, br);
        } else {
            tl = _mm256_mask_i32gather_epi32(zero, topLeft, at, mask, 4);
            tr = _mm256_mask_i32gather_epi32(zero, topLeft + 1, at, mask, 4);
            bl = _mm256_mask_i32gather_epi32(zero, bottomLeft, at, mask, 4);
            br = _mm256_mask_i32gather_epi32(zero, bottomLeft + 1, at, mask, 4);
        }
        const __m256i fu = _mm256_srli_epi32(_mm256_and_si256(u, low16), 1);
        const __m256i fv = _mm256_srli_epi32(_mm256_and_si256(v, low16), 1);
        u = _mm256_add_epi32(u, du8);
        v = _mm256_add_epi32(v, dv8);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(tl, tr), _mm256_or_si256(bl, br));
        if (_mm256_testz_si256(any, any)) continue;  // all clear
        __m256i fuLo, fuHi, fvLo, fvHi;
        spread(fu, fuLo, fuHi);
        spread(fv, fvLo, fvHi);
        const __m256i lo =
            lerp(lerp(_mm256_unpacklo_epi8(tl, zero), _mm256_unpacklo_epi8(tr, zero), fuLo),
                 lerp(_mm256_unpacklo_epi8(bl, zero), _mm256_unpacklo_epi8(br, zero), fuLo), fvLo);
        const __m256i hi =
            lerp(lerp(_mm256_unpackhi_epi8(tl, zero), _mm256_unpackhi_epi8(tr, zero), fuHi),
                 lerp(_mm256_unpackhi_epi8(bl, zero), _mm256_unpackhi_epi8(br, zero), fuHi), fvHi);
        lay(sp.dst + sp.x0 + k, lo, hi, scale, blend, mask);
    }
}

#else

bool hasAvx2() {
    return false;
}
bool fitsLanes(const Source&) {
    return false;
}
void nearestAvx2(const Span& sp, const Source& src, uint32_t k, Blend blend) {
    plain::nearest(sp, src, k, blend);
}
void smoothAvx2(const Span& sp, const Source& src, uint32_t k, Blend blend) {
    plain::smooth(sp, src, k, blend);
}

#endif

}  // namespace

bool vectorised() {
    return hasAvx2();
}

void nearest(const Span& sp, const Source& src, uint32_t k, Blend blend) {
    if (hasAvx2() && fitsLanes(src))
        nearestAvx2(sp, src, k, blend);
    else
        plain::nearest(sp, src, k, blend);
}

void smooth(const Span& sp, const Source& src, uint32_t k, Blend blend) {
    if (!hasAvx2() || !fitsLanes(src)) {
        plain::smooth(sp, src, k, blend);
        return;
    }
    // The pixels whose four neighbours all lie inside go the fast way; the few at the
    // source's edges, which take edge pixels for the missing ones, the plain way.
    const int64_t n = sp.x1 - sp.x0;
    int64_t a = 0, b = n;
    keepWithin(sp.u, sp.du, 0x8000, (static_cast<int64_t>(src.w - 1) << 16) + 0x8000, a, b);
    keepWithin(sp.v, sp.dv, 0x8000, (static_cast<int64_t>(src.h - 1) << 16) + 0x8000, a, b);
    if (a >= b) {
        plain::smooth(sp, src, k, blend);
        return;
    }
    if (a > 0) plain::smooth(part(sp, 0, a), src, k, blend);
    smoothAvx2(part(sp, a, b), src, k, blend);
    if (b < n) plain::smooth(part(sp, b, n), src, k, blend);
}

}  // namespace engine::soft
