/*
 * Draws a cartoon creature from simple shapes and packs the pixels as JPEG or PNG. drawAvatar
 * fills a canvas of floating-point colours, then lays shapes over it from back to front. A shape
 * is a function giving a signed distance in a unit square centred in the picture, and
 * Canvas::paint turns that distance into coverage and blends, so the order of the calls is the
 * order of the layers. Body colour and seed decide the look, so equal looks and sizes give equal
 * pictures. The result is rounded to 8-bit RGB, which both encoders read row by row.
 */
#include "devnet/avatar.hpp"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace devnet {

namespace {

// Channels run from 0 to 1 as doubles, so many translucent layers can be blended without rounding
// to 8 bits at each step.
struct Colour {
    double r, g, b;
};

Colour of(Rgb c) { return {c.r / 255.0, c.g / 255.0, c.b / 255.0}; }
// At t = 0 this gives a and at t = 1 it gives b; t is not clamped here, so callers keep it in
// 0..1.
Colour mix(Colour a, Colour b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Colour lighten(Colour c, double t) { return mix(c, {1, 1, 1}, t); }
// The factor is the part that is kept, so a smaller f is darker, while in lighten a larger t
// changes more.
Colour darken(Colour c, double f) { return {c.r * f, c.g * f, c.b * f}; }

constexpr Colour kInk{42 / 255.0, 20 / 255.0, 80 / 255.0};  // the game's dark plum
constexpr Colour kWhite{1, 1, 1};
constexpr Colour kCheek{1.0, 0.55, 0.63};
constexpr Colour kTongue{0.93, 0.38, 0.45};

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

double ellipse(double x, double y, double cx, double cy, double rx, double ry) {
    // Distance to an ellipse, close enough for edges a pixel wide.
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    // k is 1 on the edge. Scaling by the shorter radius is exact along the short axis but too
    // small along the long one: with radii 0.25 and 0.04, a point 0.05 beyond the long end has k =
    // 1.2 and gets 0.008.
    const double k = std::sqrt(dx * dx + dy * dy);
    return (k - 1.0) * std::min(rx, ry);
}

double circle(double x, double y, double cx, double cy, double r) { return std::hypot(x - cx, y - cy) - r; }

// The lower arc of a circle (a smile): angles measured with y pointing down.
double arc(double x, double y, double cx, double cy, double r, double from, double to, double thickness) {
    // atan2 answers in -pi..pi, so from and to must lie in that range with from below to; an arc
    // across the left-hand side, where the angle jumps, can't be described.
    const double a = std::atan2(y - cy, x - cx);
    if (a >= from && a <= to) return std::abs(std::hypot(x - cx, y - cy) - r) - thickness / 2;
    // Outside the angle span the nearer end point counts, which gives the stroke round caps.
    const double e1 = std::hypot(x - (cx + r * std::cos(from)), y - (cy + r * std::sin(from)));
    const double e2 = std::hypot(x - (cx + r * std::cos(to)), y - (cy + r * std::sin(to)));
    return std::min(e1, e2) - thickness / 2;
}

struct Box {
    double l, t, r, b;
};

Box around(double cx, double cy, double rx, double ry) { return {cx - rx, cy - ry, cx + rx, cy + ry}; }

// side is the length in pixels of the unit square and ox, oy its top left corner: a 300 x 200
// picture has side 200, ox 50 and oy 0. px holds rows one after another and must have width *
// height entries before paint is called.
struct Canvas {
    int width, height, side, ox, oy;
    std::vector<Colour> px;

    // Paints `colour` at opacity `alpha` wherever `shape` (a distance in unit space, negative
    // inside) says, with one pixel of soft edge.
    // Only pixels within `box` (unit space: left, top, right, bottom) are looked at.
    template <class Shape>
    void paint(Shape shape, Colour colour, double alpha = 1.0, Box box = {0, 0, 1, 1}) {
        const double pixel = 1.0 / side;
        // The extra pixels at both ends leave room for the soft edge and for the cast cutting off
        // fractions; max and min keep the indexes inside the picture. A box smaller than its shape
        // cuts the shape off.
        const int i0 = std::max(0, static_cast<int>(box.l * side) + ox - 1);
        const int i1 = std::min(width, static_cast<int>(box.r * side) + ox + 2);
        const int j0 = std::max(0, static_cast<int>(box.t * side) + oy - 1);
        const int j1 = std::min(height, static_cast<int>(box.b * side) + oy + 2);
        for (int j = j0; j < j1; ++j) {
            for (int i = i0; i < i1; ++i) {
                const double x = (i + 0.5 - ox) * pixel, y = (j + 0.5 - oy) * pixel;
                const double d = shape(x, y);
                // Half a pixel inside the edge gives full cover, the edge itself 0.5, and half a
                // pixel outside gives none.
                const double cover = clamp01(0.5 - d / pixel) * alpha;
                if (cover <= 0) continue;
                Colour& c = px[static_cast<size_t>(j) * width + i];
                c = mix(c, colour, cover);
            }
        }
    }
};

}  // namespace

// Names must match exactly, capitals included, and out keeps its old value when the answer is
// false.
bool parseColour(const std::string& text, Rgb& out) {
    static const std::pair<const char*, Rgb> kNamed[] = {
        {"tangerine", {255, 150, 56}}, {"bubblegum", {255, 122, 184}}, {"sky", {84, 178, 255}},
        {"lime", {150, 214, 64}},      {"lilac", {176, 136, 232}},
    };
    for (const auto& [name, rgb] : kNamed) {
        if (text == name) {
            out = rgb;
            return true;
        }
    }
    // Length and digits are checked first, so stoul gets exactly six hex digits and can neither
    // throw nor overflow.
    if (text.size() == 7 && text[0] == '#' &&
        text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
        const unsigned long v = std::stoul(text.substr(1), nullptr, 16);
        // The casts keep the low 8 bits: "#ff9638" shifted by 16 is 255, shifted by 8 is 0xff96
        // and keeps 0x96 = 150, and the last byte is 56.
        out = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        return true;
    }
    return false;
}

Picture drawAvatar(const AvatarLook& look, int width, int height) {
    width = std::clamp(width, 1, 1024);
    height = std::clamp(height, 1, 1024);
    const int side = std::min(width, height);
    // The division rounds down, so an odd difference leaves the spare pixel on the right or at the
    // bottom.
    Canvas cv{width, height, side, (width - side) / 2, (height - side) / 2, {}};
    const Colour body = of(look.body);
    // Multiplying by a large odd number spreads small seeds such as 5, 7 and 11 over the high
    // bits; unsigned overflow simply wraps.
    const uint64_t s = look.seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    // Gives 0 to n - 1 from the bits above shift. Each feature uses its own shift, so changing a
    // shift or an n gives existing people a different face.
    auto pick = [s](int shift, int n) { return static_cast<int>((s >> shift) % static_cast<uint64_t>(n)); };

    // Background: a soft wash of the body colour, lighter at the top, with a glow behind.
    cv.px.resize(static_cast<size_t>(width) * height);
    for (int j = 0; j < height; ++j) {
        const double t = (j + 0.5) / height;
        const Colour row = mix(lighten(body, 0.82), lighten(body, 0.6), t);
        for (int i = 0; i < width; ++i) cv.px[static_cast<size_t>(j) * width + i] = row;
    }
    cv.paint([](double x, double y) { return circle(x, y, 0.5, 0.52, 0.46); }, lighten(body, 0.9), 0.5);

    const double cx = 0.5, cy = 0.5, radius = 0.3, quill = 0.045;
    const int quills = 13 + pick(3, 5);
    const double rim = 0.024;
    const Colour outline = darken(body, 0.58);

    // Shadow and feet.
    cv.paint([](double x, double y) { return ellipse(x, y, 0.5, 0.885, 0.25, 0.04); }, darken(lighten(body, 0.6), 0.8),
             0.55, around(0.5, 0.885, 0.25, 0.04));
    for (double fx : {0.39, 0.61}) {
        cv.paint([fx](double x, double y) { return ellipse(x, y, fx, 0.835, 0.085, 0.052); }, outline, 1,
                 around(fx, 0.835, 0.085, 0.052));
        cv.paint([fx, rim](double x, double y) { return ellipse(x, y, fx, 0.835, 0.085 - rim, 0.052 - rim); },
                 darken(body, 0.82), 1, around(fx, 0.835, 0.085, 0.052));
    }

    // The puffball: a disc with rounded quills all round, outlined in a darker shade.
    auto puff = [=](double inset) {
        return [=](double x, double y) {
            const double a = std::atan2(y - cy, x - cx);
            // The absolute cosine peaks once per quill, at multiples of 2 pi / quills. The power
            // below 1 lifts the middle values (0.5 becomes about 0.62), which makes broad round
            // tips with narrow notches between them.
            const double r = radius + quill * std::pow(std::abs(std::cos(quills * a / 2)), 0.7);
            return std::hypot(x - cx, y - cy) - r + inset;
        };
    };
    const Box puffBox = around(cx, cy, radius + quill, radius + quill);
    cv.paint(puff(0), outline, 1, puffBox);
    {
        // Shaded: light at the top left, a little darker towards the bottom right.
        const double pixel = 1.0 / side;
        // paint takes a single colour, so the gradient needs its own loop; its bounds and coverage
        // rule have to match those in paint, or the fill no longer fits the outline.
        auto shape = puff(rim);
        const int i0 = std::max(0, static_cast<int>(puffBox.l * side) + cv.ox - 1);
        const int i1 = std::min(width, static_cast<int>(puffBox.r * side) + cv.ox + 2);
        const int j0 = std::max(0, static_cast<int>(puffBox.t * side) + cv.oy - 1);
        const int j1 = std::min(height, static_cast<int>(puffBox.b * side) + cv.oy + 2);
        for (int j = j0; j < j1; ++j) {
            for (int i = i0; i < i1; ++i) {
                const double x = (i + 0.5 - cv.ox) * pixel, y = (j + 0.5 - cv.oy) * pixel;
                const double cover = clamp01(0.5 - shape(x, y) / pixel);
                if (cover <= 0) continue;
                // Projects the point on a direction pointing down and a little right: the centre
                // gives 0.5, the top of the body 0.05 and the bottom 0.95.
                const double t = clamp01(((x - cx) * 0.45 + (y - cy) * 0.9) / (radius + quill) * 0.5 + 0.5);
                Colour& c = cv.px[static_cast<size_t>(j) * width + i];
                c = mix(c, mix(lighten(body, 0.18), darken(body, 0.86), t), cover);
            }
        }
    }
    // Quill tips a shade lighter inside the rim, so the coat reads as soft quills.
    for (int k = 0; k < quills; ++k) {
        // These angles are the peaks of the cosine in puff, so each dot sits at the root of a
        // quill.
        const double a = (2 * std::numbers::pi * k) / quills;
        const double qx = cx + (radius - 0.012) * std::cos(a), qy = cy + (radius - 0.012) * std::sin(a);
        if (qy > cy + 0.12) continue;  // the belly side stays smooth
        cv.paint([=](double x, double y) { return circle(x, y, qx, qy, 0.022); }, lighten(body, 0.3), 0.45,
                 around(qx, qy, 0.022, 0.022));
    }

    // Belly, highlight and cheeks.
    cv.paint([](double x, double y) { return ellipse(x, y, 0.5, 0.655, 0.16, 0.115); }, lighten(body, 0.5), 0.8,
             around(0.5, 0.655, 0.16, 0.115));
    cv.paint(
        [](double x, double y) {
            // The point is turned about the highlight's centre before measuring, which tilts the
            // ellipse; the square box of 0.08 holds its long radius of 0.075 at any tilt.
            const double c = std::cos(-0.6), sn = std::sin(-0.6);
            const double dx = x - 0.36, dy = y - 0.3;
            return ellipse(dx * c - dy * sn, dx * sn + dy * c, 0, 0, 0.075, 0.04);
        },
        kWhite, 0.4, around(0.36, 0.3, 0.08, 0.08));
    // Half the distance between the eyes: 0.09, 0.10 or 0.11. The widest eye with its ring is
    // 0.082, so the eyes stay apart even at the smallest gap.
    const double eyeGap = 0.09 + 0.01 * pick(8, 3);
    const double eyeY = 0.46 + 0.01 * pick(11, 2);
    for (double side2 : {-1.0, 1.0}) {
        const double chx = 0.5 + side2 * (eyeGap + 0.075);
        cv.paint([=](double x, double y) { return ellipse(x, y, chx, eyeY + 0.09, 0.045, 0.028); }, kCheek, 0.5,
                 around(chx, eyeY + 0.09, 0.045, 0.028));
    }

    // Two big friendly eyes, looking a little to one side.
    const double gaze = (pick(14, 3) - 1) * 0.01;
    const double eyeRx = 0.062 + 0.004 * pick(17, 3), eyeRy = eyeRx * 1.2;
    for (double side2 : {-1.0, 1.0}) {
        const double ex = 0.5 + side2 * eyeGap;
        const Box eyeBox = around(ex, eyeY, eyeRx + 0.012, eyeRy + 0.012);
        cv.paint([=](double x, double y) { return ellipse(x, y, ex, eyeY, eyeRx + 0.012, eyeRy + 0.012); }, kInk, 1, eyeBox);
        cv.paint([=](double x, double y) { return ellipse(x, y, ex, eyeY, eyeRx, eyeRy); }, kWhite, 1, eyeBox);
        const double pxc = ex + gaze, pyc = eyeY + 0.014;
        cv.paint([=](double x, double y) { return circle(x, y, pxc, pyc, eyeRx * 0.62); }, kInk, 1, eyeBox);
        cv.paint([=](double x, double y) { return circle(x, y, pxc - eyeRx * 0.25, pyc - eyeRx * 0.3, eyeRx * 0.22); },
                 kWhite, 1, eyeBox);
    }

    // A tiny smile: a line, or now and then a small open mouth.
    const double mouthY = eyeY + 0.095;
    if (pick(20, 4) == 0) {
        cv.paint(
            [=](double x, double y) {
                // The larger of two distances is the overlap of two shapes, here the disc and
                // everything below mouthY.
                return std::max(circle(x, y, 0.5, mouthY, 0.04), mouthY - y);  // the lower half-disc
            },
            kInk, 1, around(0.5, mouthY, 0.05, 0.05));
        cv.paint([=](double x, double y) { return circle(x, y, 0.5, mouthY + 0.034, 0.018); }, kTongue, 1,
                 around(0.5, mouthY + 0.034, 0.02, 0.02));
    } else {
        // The circle's centre lies 0.45 r above mouthY, so the lowest point of the smile is 0.55 r
        // below it, whatever the radius.
        const double r = 0.046 + 0.006 * pick(23, 3);
        cv.paint([=](double x, double y) { return arc(x, y, 0.5, mouthY - r * 0.45, r, 0.6, 2.54, 0.016); }, kInk, 1,
                 around(0.5, mouthY, r + 0.02, r + 0.02));
    }

    Picture out{width, height, {}};
    out.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (size_t k = 0; k < cv.px.size(); ++k) {
        out.rgb[k * 3] = static_cast<uint8_t>(std::lround(clamp01(cv.px[k].r) * 255));
        out.rgb[k * 3 + 1] = static_cast<uint8_t>(std::lround(clamp01(cv.px[k].g) * 255));
        out.rgb[k * 3 + 2] = static_cast<uint8_t>(std::lround(clamp01(cv.px[k].b) * 255));
    }
    return out;
}

std::string encodeJpeg(const Picture& picture, int quality) {
    if (picture.width <= 0 || picture.height <= 0) return {};
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler must be in place before the compressor is created, since creating it can
    // already report errors.
    info.err = jpeg_std_error(&errors);
    // The library's default error handler ends the process; our inputs are always well formed.
    jpeg_create_compress(&info);
    // Starting from null makes the library allocate the buffer with malloc and enlarge it as
    // needed; it belongs to this function, which frees it after copying.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    // jpeg_set_defaults chooses its settings from the input colour space, so these two come first;
    // the quality comes after it because the defaults would replace it.
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines moves next_scanline on, so the loop needs no counter of its own.
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPLE*>(&picture.rgb[static_cast<size_t>(info.next_scanline) * picture.width * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

std::string encodePng(const Picture& picture) {
    if (picture.width <= 0 || picture.height <= 0) return {};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    std::string bytes;
    // libpng reports errors by jumping back here with a value other than 0, which frees the
    // structs and gives an empty result. bytes is declared above so that the jump doesn't skip its
    // construction or destruction.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), length);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
        png_write_row(png, &picture.rgb[static_cast<size_t>(y) * picture.width * 3]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

}  // namespace devnet
