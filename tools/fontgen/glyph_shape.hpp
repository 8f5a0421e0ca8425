#pragma once
// Glyph outlines in font units, taken from a face or composed from other glyphs of it when
// the face lacks a character, and rendered unhinted at any scale: the 2x and 4x pages are
// then exact enlargements of the 1x page, with the same layout.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <optional>
#include <string>
#include <vector>

#include "tools/fontgen/png_file.hpp"

namespace fontgen {

struct GlyphShape {
    char32_t id = 0;
    std::vector<FT_Vector> points;  // font units, y up
    std::vector<char> tags;
    std::vector<short> contourEnds;
    int outlineFlags = 0;
    double advance = 0.0;  // font units
    /// Made from other glyphs of the face (see `composeMissing`).
    bool composed = false;
};

/// The outline of `c` in `face`; absent when the face has no glyph for it.
std::optional<GlyphShape> loadShape(FT_Face face, char32_t c);

/// A glyph for a character the face lacks, built from its own glyphs so it shares their
/// style: "+" from two crossed "-" bars, "," from "." with a slanted tail (the digital face
/// has neither). Absent for other characters or when the parts are missing too.
std::optional<GlyphShape> composeMissing(FT_Face face, char32_t c);

/// The control box of the shape scaled by `pxPerUnit`, in pixels (y up).
struct Box {
    double xMin, yMin, xMax, yMax;
};
std::optional<Box> pixelBounds(const GlyphShape& shape, double pxPerUnit);

/// Renders the shape scaled by `pxPerUnit` into a `width` x `height` coverage image whose
/// lower-left corner is the point (`originX`, `originY`) in pixels (y up).
Coverage render(FT_Library library, const GlyphShape& shape, double pxPerUnit, double originX,
                double originY, int width, int height);

}  // namespace fontgen
