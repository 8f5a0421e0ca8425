#include "engine/display/soft_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/display/draw_list.hpp"
#include "engine/display/soft_spans.hpp"

namespace engine {

namespace {

using namespace soft;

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
    const PixelBox c = clip();
    Placement p = place(toPixels, src.w, src.h, c.x0, c.y0, c.x1, c.y1);
    if (!p.ok) return;

    const Source source{bitmap.data() + static_cast<size_t>(src.y) * bitmap.width() + src.x, bitmap.width(),
                        src.w, src.h};
    auto spans = [&](auto draw) {
        walk(p, src.w, src.h, [&](int y, int x0, int x1, int64_t u, int64_t v, int64_t du, int64_t dv) {
            draw(Span{target_.row(y), x0, x1, u, v, du, dv});
        });
    };
    if (style.blend == BlendMode::normal && bitmap.opaque() && fade == 255 && style.tint == colors::white) {
        spans([&](const Span& sp) {
            if (style.smooth) spanSmooth(sp, source, Plain{}, Copy{});
            else spanNearest(sp, source, Plain{}, Copy{});
        });
        return;
    }
    // The fade and the tint's colour, lane by lane.
    auto lane = [&](uint8_t c) { return (c * fade + 127) / 255; };
    const uint32_t scale = (fade << 24) | (lane(style.tint.r) << 16) | (lane(style.tint.g) << 8) | lane(style.tint.b);
    const Blend blend = style.blend == BlendMode::add ? Blend::add : Blend::over;
    if (plain_ && style.smooth) spans([&](const Span& sp) { plain::smooth(sp, source, scale, blend); });
    else if (plain_) spans([&](const Span& sp) { plain::nearest(sp, source, scale, blend); });
    else if (style.smooth) spans([&](const Span& sp) { smooth(sp, source, scale, blend); });
    else spans([&](const Span& sp) { nearest(sp, source, scale, blend); });
}

void SoftRenderer::fillRect(const Affine& world, double w, double h, Color color, double alpha) {
    double a = std::clamp(alpha, 0.0, 1.0) * color.a / 255.0;
    uint8_t a8 = static_cast<uint8_t>(std::lround(a * 255));
    if (a8 == 0 || w <= 0 || h <= 0) return;
    uint32_t px = Bitmap::pack(Color{color.r, color.g, color.b, a8});
    Affine toPixels = view() * world;
    const PixelBox c = clip();
    // Walk a 1x1 "source" stretched over the box: the same pixel-centre rule as images.
    Placement p = place(toPixels * Affine::scale(w, h), 1, 1, c.x0, c.y0, c.x1, c.y1);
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

bool SoftRenderer::play(const DrawList& list) {
    const int width = target_.width(), height = target_.height();
    if (width <= 0 || height <= 0) return true;
    // Bands of about 256 KiB, whole blocks of the walk's rows.
    constexpr int kBandBytes = 256 * 1024;
    const int rows = std::max(kBandRows, kBandBytes / (width * 4) / kBandRows * kBandRows);
    // Each call's rows on the output, to pass over the bands it does not touch.
    struct Reach {
        int y0, y1;
    };
    std::vector<Reach> reach;
    reach.reserve(list.calls().size());
    for (const DrawList::Call& call : list.calls()) {
        Reach r{call.clip.y0, call.clip.y1};
        if (call.kind == DrawList::Call::Kind::clear) {
            r = {0, height};
        } else {
            const double w = call.kind == DrawList::Call::Kind::bitmap ? call.src.w : 1;
            const double h = call.kind == DrawList::Call::Kind::bitmap ? call.src.h : 1;
            const Bounds b = (view() * call.world * Affine::scale(call.w / std::max(w, 1.0), call.h / std::max(h, 1.0)))
                                 .boundsOf(w, h);
            if (std::isfinite(b.yMin) && std::isfinite(b.yMax)) {
                r.y0 = std::max(r.y0, static_cast<int>(std::floor(b.yMin)) - 1);
                r.y1 = std::min(r.y1, static_cast<int>(std::ceil(b.yMax)) + 1);
            }
        }
        reach.push_back(r);
    }
    for (int y = 0; y < height; y += rows) {
        const int yEnd = std::min(height, y + rows);
        for (size_t i = 0; i < list.calls().size(); ++i) {
            if (reach[i].y1 <= y || reach[i].y0 >= yEnd) continue;
            const DrawList::Call& call = list.calls()[i];
            PixelBox box{call.clip.x0, std::max(call.clip.y0, y), call.clip.x1, std::min(call.clip.y1, yEnd)};
            if (box.x0 >= box.x1 || box.y0 >= box.y1) continue;
            band_ = &box;
            switch (call.kind) {
                case DrawList::Call::Kind::clear: {
                    Color c = call.style.tint;
                    c.a = 255;
                    const uint32_t px = Bitmap::pack(c);
                    for (int row = box.y0; row < box.y1; ++row) std::fill(target_.row(row), target_.row(row) + width, px);
                    break;
                }
                case DrawList::Call::Kind::bitmap:
                    drawBitmap(*call.bitmap, call.src, call.world, call.w, call.h, call.style);
                    break;
                case DrawList::Call::Kind::fill:
                    fillRect(call.world, call.w, call.h, call.style.tint, call.style.alpha);
                    break;
            }
        }
    }
    band_ = nullptr;
    return true;
}

std::shared_ptr<Bitmap> SoftRenderer::readPixels() { return std::make_shared<Bitmap>(target_); }

}  // namespace engine
