/*
 * Takes glyph outlines out of a FreeType face, builds a plus or a comma from other glyphs, and
 * measures and rasterises the result. `loadShape` copies an outline into a `GlyphShape` that no
 * longer depends on the face, and `composeMissing` starts from such copies and appends contours to
 * them. Shapes stay in font units throughout; `pixelBounds` and `render` apply the scale without
 * changing the shape they are given. A caller measures first, then passes `render` an origin and
 * size that enclose the box.
 */
#include "tools/fontgen/glyph_shape.hpp"

#include <algorithm>
#include <cmath>

namespace fontgen {
namespace {

// Wraps the shape's own arrays without copying, so the outline is good only while the shape lives
// and its vectors do not grow. FreeType wants mutable pointers, hence the non-const reference.
FT_Outline view(GlyphShape& shape) {
    FT_Outline o{};
    o.n_points = static_cast<short>(shape.points.size());
    o.n_contours = static_cast<short>(shape.contourEnds.size());
    o.points = shape.points.data();
    o.tags = shape.tags.data();
    o.contours = shape.contourEnds.data();
    o.flags = shape.outlineFlags;
    return o;
}

// Appends the contours of `part` mapped by (x, y) -> (cx + a*(x-cx) + b*(y-cy), ...).
void appendTransformed(GlyphShape& into, const GlyphShape& part, double a, double b, double c,
                       double d, double cx, double cy) {
    // Contour ends are indices of last points, so appended ones shift by the points already there:
    // a second four-point contour ends at 4 + 3 = 7. `part` must not be `into` itself, whose
    // points grow during the loop.
    const short base = static_cast<short>(into.points.size());
    for (const FT_Vector& p : part.points) {
        const double x = static_cast<double>(p.x) - cx, y = static_cast<double>(p.y) - cy;
        into.points.push_back({static_cast<FT_Pos>(std::lround(cx + a * x + b * y)),
                               static_cast<FT_Pos>(std::lround(cy + c * x + d * y))});
    }
    into.tags.insert(into.tags.end(), part.tags.begin(), part.tags.end());
    for (short end : part.contourEnds) into.contourEnds.push_back(static_cast<short>(base + end));
}

// Appends a straight-edged polygon, wound like the face's own contours so that the
// non-zero fill unites it with them.
void appendPolygon(GlyphShape& into, std::vector<FT_Vector> corners, bool clockwise) {
    // Twice the signed area by the shoelace formula; with y up it is negative for a clockwise
    // polygon. (0,0), (1,0), (1,1) gives +1, so it is reversed when clockwise is asked for.
    double area = 0.0;
    for (size_t i = 0; i < corners.size(); ++i) {
        const FT_Vector& p = corners[i];
        const FT_Vector& q = corners[(i + 1) % corners.size()];
        area += static_cast<double>(p.x) * static_cast<double>(q.y) -
                static_cast<double>(q.x) * static_cast<double>(p.y);
    }
    if ((area < 0) != clockwise) std::reverse(corners.begin(), corners.end());
    for (const FT_Vector& p : corners) {
        into.points.push_back(p);
        into.tags.push_back(FT_CURVE_TAG_ON);
    }
    into.contourEnds.push_back(static_cast<short>(into.points.size() - 1));
}

bool clockwise(GlyphShape& shape) {
    FT_Outline o = view(shape);
    // FreeType calls an outline TrueType-oriented when its outer contours run clockwise.
    return FT_Outline_Get_Orientation(&o) == FT_ORIENTATION_TRUETYPE;
}

}  // namespace

std::optional<GlyphShape> loadShape(FT_Face face, char32_t c) {
    const FT_UInt index = FT_Get_Char_Index(face, c);
    // Index 0 is the face's "missing glyph" picture; refusing it lets the caller try
    // `composeMissing` instead.
    if (index == 0) return std::nullopt;
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return std::nullopt;
    }
    const FT_Outline& o = face->glyph->outline;
    GlyphShape s;
    s.id = c;
    // The glyph slot is overwritten by the next load from this face, so its arrays are copied
    // here.
    s.points.assign(o.points, o.points + o.n_points);
    s.tags.assign(o.tags, o.tags + o.n_points);
    s.contourEnds.assign(o.contours, o.contours + o.n_contours);
    s.outlineFlags = o.flags;
    s.advance = static_cast<double>(face->glyph->advance.x);
    return s;
}

std::optional<GlyphShape> composeMissing(FT_Face face, char32_t c) {
    if (c == U'+') {
        auto bar = loadShape(face, U'-');
        if (!bar) return std::nullopt;
        auto box = pixelBounds(*bar, 1.0);
        if (!box) return std::nullopt;
        const double cx = (box->xMin + box->xMax) / 2, cy = (box->yMin + box->yMax) / 2;
        GlyphShape plus = *bar;
        plus.id = c;
        plus.composed = true;
        // A quarter turn about the bar's centre: a bar from (100,200) to (300,240) gains an
        // upright from (180,120) to (220,320). A rotation keeps the winding, so the overlap stays
        // filled under the non-zero rule; a mirror image would not.
        appendTransformed(plus, *bar, 0, -1, 1, 0, cx, cy);  // the bar turned upright
        return plus;
    }
    if (c == U',') {
        auto dot = loadShape(face, U'.');
        if (!dot) return std::nullopt;
        auto box = pixelBounds(*dot, 1.0);
        if (!box) return std::nullopt;
        // The tail is measured in dot widths. For a dot 100 wide with its corner at (0,0) the
        // tail's corners are (100,45), (30,45), (-35,-90) and (20,-90).
        const double d = box->xMax - box->xMin;
        GlyphShape comma = *dot;
        comma.id = c;
        comma.composed = true;
        auto pt = [](double x, double y) {
            return FT_Vector{static_cast<FT_Pos>(std::lround(x)), static_cast<FT_Pos>(std::lround(y))};
        };
        // A tail leaving the dot's lower half and slanting down to the left.
        appendPolygon(comma,
                      {pt(box->xMax, box->yMin + 0.45 * d), pt(box->xMin + 0.3 * d, box->yMin + 0.45 * d),
                       pt(box->xMin - 0.35 * d, box->yMin - 0.9 * d),
                       pt(box->xMin + 0.2 * d, box->yMin - 0.9 * d)},
                      clockwise(*dot));
        return comma;
    }
    return std::nullopt;
}

std::optional<Box> pixelBounds(const GlyphShape& shape, double pxPerUnit) {
    if (shape.points.empty()) return std::nullopt;
    // Starts inside out so that the first point sets all four sides. Off-curve control points
    // count too, so the box may exceed the ink but never cuts it.
    Box b{1e18, 1e18, -1e18, -1e18};
    for (const FT_Vector& p : shape.points) {
        b.xMin = std::min(b.xMin, static_cast<double>(p.x) * pxPerUnit);
        b.xMax = std::max(b.xMax, static_cast<double>(p.x) * pxPerUnit);
        b.yMin = std::min(b.yMin, static_cast<double>(p.y) * pxPerUnit);
        b.yMax = std::max(b.yMax, static_cast<double>(p.y) * pxPerUnit);
    }
    return b;
}

Coverage render(FT_Library library, const GlyphShape& shape, double pxPerUnit, double originX,
                double originY, int width, int height) {
    Coverage img;
    img.width = width;
    img.height = height;
    img.pixels.assign(static_cast<size_t>(width) * height, 0);
    if (shape.points.empty() || width == 0 || height == 0) return img;
    // Works on a copy, so the same shape can be rendered again at another scale without adding up
    // rounding errors.
    GlyphShape scaled = shape;
    for (FT_Vector& p : scaled.points) {
        // 26.6 fixed point, relative to the image's lower-left corner.
        p.x = static_cast<FT_Pos>(std::lround((static_cast<double>(p.x) * pxPerUnit - originX) * 64));
        p.y = static_cast<FT_Pos>(std::lround((static_cast<double>(p.y) * pxPerUnit - originY) * 64));
    }
    FT_Outline outline = view(scaled);
    FT_Bitmap target{};
    target.rows = static_cast<unsigned>(height);
    target.width = static_cast<unsigned>(width);
    // A positive pitch makes FreeType store the top row first, the order `Coverage` uses, although
    // the outline has y up.
    target.pitch = width;
    target.buffer = img.pixels.data();
    target.num_grays = 256;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Outline_Get_Bitmap(library, &outline, &target);
    return img;
}

}  // namespace fontgen
