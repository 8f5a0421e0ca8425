// fontgen: writes an AngelCode BMFont text file and its PNG pages from a scalable font.
//
//   fontgen --font FILE --size PX --name NAME --out DIR [--chars TEXT]
//
// Writes DIR/NAME.fnt (1x coordinates) and the page at 1x, 2x and 4x: DIR/NAME_0.png,
// DIR/NAME_0@2.png, DIR/NAME_0@4.png. Glyphs are white on transparent so that the engine
// can tint them. Every cell is laid out in 1x units and scaled whole, so one .fnt serves
// all three pages.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "tools/fontgen/glyph_shape.hpp"
#include "tools/fontgen/png_file.hpp"

namespace fs = std::filesystem;
using namespace fontgen;

namespace {

// Digits, the signs the game's numbers use, space and the ASCII letters.
const char* const kDefaultChars =
    "0123456789,:x+.- ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kScales[] = {1, 2, 4};
constexpr int kPad = 1;      // empty pixels round each glyph inside its cell, at 1x
constexpr int kSpacing = 1;  // between cells, at 1x

struct Args {
    fs::path font, out;
    int size = 0;
    std::string name, chars = kDefaultChars;
};

// All numbers are 1x pixels. A glyph without an outline, such as the space, keeps an empty box and
// only moves the pen by `xadvance`.
struct Cell {
    GlyphShape shape;
    int boxX = 0, boxY = 0;  // lower-left corner of the cell relative to the origin, px, y up
    int width = 0, height = 0;
    int x = 0, y = 0;  // place on the page, px from the top left
    int xoffset = 0, yoffset = 0, xadvance = 0;
};

// Text beyond 511 characters is cut. The arguments go through C varargs, so strings must be passed
// as `c_str()` and types must match the format.
std::string format(const char* fmt, auto... args) {
    char line[512];
    std::snprintf(line, sizeof line, fmt, args...);
    return line;
}

// Reads strict key and value pairs; an unknown key gives up at once.
std::optional<Args> parseArgs(int argc, char** argv) {
    Args a;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--font") {
            a.font = value;
        } else if (key == "--size") {
            a.size = std::atoi(value.c_str());
        } else if (key == "--name") {
            a.name = value;
        } else if (key == "--out") {
            a.out = value;
        } else if (key == "--chars") {
            a.chars = value;
        } else {
            return std::nullopt;
        }
    }
    // `argc` counts the program name, so an even count means a key without its value, which the
    // loop above stops short of. A size that is not a number reads as 0 and is refused here too.
    if (argc % 2 == 0 || a.font.empty() || a.out.empty() || a.name.empty() || a.size <= 0) {
        return std::nullopt;
    }
    return a;
}

// Shelf packing, tallest first, on a page `width` wide; answers the height used.
int pack(std::vector<Cell*>& cells, int width) {
    // Only the pointers are sorted, so the cells themselves keep the order of the requested
    // characters for the .fnt. The stable sort keeps equal heights in that order and the layout
    // repeatable.
    std::stable_sort(cells.begin(), cells.end(),
                     [](const Cell* a, const Cell* b) { return a->height > b->height; });
    int x = kSpacing, y = kSpacing, shelf = 0;
    for (Cell* c : cells) {
        // On a page 32 wide, cells 10 wide go to x 1 and 12; a third would need 23 + 10 + 1 = 34,
        // so it opens a new shelf below the tallest cell of this one.
        if (x + c->width + kSpacing > width) {
            x = kSpacing;
            y += shelf + kSpacing;
            shelf = 0;
        }
        c->x = x;
        c->y = y;
        x += c->width + kSpacing;
        shelf = std::max(shelf, c->height);
    }
    // `y` is still the top of the last shelf, so that shelf's height is added here.
    return y + shelf + kSpacing;
}

// The smallest power of two not below `v`: 32 stays 32, 33 becomes 64, and anything under 2 gives
// 1.
int nextPowerOfTwo(int v) {
    int p = 1;
    while (p < v) p *= 2;
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    const auto args = parseArgs(argc, argv);
    if (!args) {
        engine::log("usage: fontgen --font FILE --size PX --name NAME --out DIR [--chars TEXT]");
        // 2 marks a bad command line; the failures further down answer 1.
        return 2;
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 ||
        FT_New_Face(library, args->font.c_str(), 0, &face) != 0 || !FT_IS_SCALABLE(face)) {
        engine::log(format("fontgen: cannot open %s as a scalable font", args->font.c_str()));
        return 1;
    }
    // The size is that of the em square: at 20 px with 1000 units per em a unit is 0.02 px, and an
    // ascender of 800 puts the baseline 16 px below the top of the line.
    const double pxPerUnit = static_cast<double>(args->size) / face->units_per_EM;
    const int base = static_cast<int>(std::lround(face->ascender * pxPerUnit));
    const int lineHeight = static_cast<int>(std::lround(face->height * pxPerUnit));

    // Characters are ASCII here: the game draws only numbers and short Latin words with these.
    std::vector<Cell> cells;
    std::vector<std::string> composed;
    for (unsigned char ch : args->chars) {
        const char32_t c = ch;
        // A character repeated in --chars is taken once, so no id appears twice in the .fnt.
        if (std::any_of(cells.begin(), cells.end(), [c](const Cell& k) { return k.shape.id == c; })) {
            continue;
        }
        // The face's own glyph comes first and a composed one is the fallback. If both fail the
        // run stops before any file is written.
        auto shape = loadShape(face, c);
        if (!shape) shape = composeMissing(face, c);
        if (!shape) {
            engine::log(format("fontgen: %s has no glyph for '%c' and none can be composed",
                               face->family_name, ch));
            return 1;
        }
        if (shape->composed) composed.push_back(std::string(1, static_cast<char>(ch)));
        Cell cell;
        cell.shape = std::move(*shape);
        cell.xadvance = static_cast<int>(std::lround(cell.shape.advance * pxPerUnit));
        if (auto box = pixelBounds(cell.shape, pxPerUnit)) {
            // The box is widened outwards to whole pixels before padding: xMin 1.3 and xMax 8.6
            // give boxX 0 and a width of 10. Whole 1x numbers are what lets the larger pages
            // multiply them exactly.
            cell.boxX = static_cast<int>(std::floor(box->xMin)) - kPad;
            cell.boxY = static_cast<int>(std::floor(box->yMin)) - kPad;
            cell.width = static_cast<int>(std::ceil(box->xMax)) + kPad - cell.boxX;
            cell.height = static_cast<int>(std::ceil(box->yMax)) + kPad - cell.boxY;
            cell.xoffset = cell.boxX;
            // Turns y-up into a distance down from the top of the line: with base 16, boxY -1 and
            // height 13 the cell's top is 12 above the baseline, so the offset is 4.
            cell.yoffset = base - (cell.boxY + cell.height);
        }
        cells.push_back(std::move(cell));
    }

    // The narrowest power-of-two page that is at least as wide as the glyphs stand tall.
    std::vector<Cell*> order;
    // These point into `cells`, so they are taken only once it is complete; adding a cell later
    // could move the storage and leave them dangling.
    for (Cell& c : cells) order.push_back(&c);
    int pageW = 32, used = 0;
    for (;; pageW *= 2) {
        // Each try places every cell afresh, so the positions that remain belong to the final
        // `pageW`. If 32 needs a height of 50, 64 is tried; a height of 30 there ends the search
        // with a 64 x 32 page.
        used = pack(order, pageW);
        if (used <= pageW || pageW >= 1024) break;
    }
    const int pageH = nextPowerOfTwo(used);

    // The error code is not looked at: if the directory cannot be made, opening the first page
    // fails and is reported below.
    std::error_code ec;
    fs::create_directories(args->out, ec);
    const std::string pageName = args->name + "_0";
    for (int s : kScales) {
        Coverage page;
        page.width = pageW * s;
        page.height = pageH * s;
        page.pixels.assign(static_cast<size_t>(page.width) * page.height, 0);
        for (const Cell& c : cells) {
            // Each scale is rasterised from the outline, not enlarged from pixels. Origin, size
            // and place are all multiplied by `s`, so a cell at x 12 starts at 48 on the 4x page.
            const Coverage glyph = render(library, c.shape, pxPerUnit * s, c.boxX * s, c.boxY * s,
                                          c.width * s, c.height * s);
            for (int y = 0; y < glyph.height; ++y) {
                for (int x = 0; x < glyph.width; ++x) {
                    // Plain assignment is enough because the packing keeps cells apart.
                    page.at(c.x * s + x, c.y * s + y) =
                        glyph.pixels[static_cast<size_t>(y) * glyph.width + x];
                }
            }
        }
        const std::string file = pageName + (s == 1 ? "" : "@" + std::to_string(s)) + ".png";
        if (!writeWhitePng(args->out / file, page)) {
            engine::log(format("fontgen: cannot write %s", (args->out / file).c_str()));
            return 1;
        }
    }

    std::string fnt;
    fnt += format("info face=\"%s\" size=%d bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 "
                  "smooth=1 aa=1 padding=0,0,0,0 spacing=%d,%d outline=0\n",
                  face->family_name, args->size, kSpacing, kSpacing);
    // In BMFont's terms alpha holds the glyph (0) and the colours are constantly one (4), matching
    // the white pages written above.
    fnt += format("common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=0 "
                  "alphaChnl=0 redChnl=4 greenChnl=4 blueChnl=4\n",
                  lineHeight, base, pageW, pageH);
    fnt += format("page id=0 file=\"%s.png\"\n", pageName.c_str());
    fnt += format("chars count=%zu\n", cells.size());
    for (const Cell& c : cells) {
        fnt += format("char id=%u x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d "
                      "page=0 chnl=15\n",
                      static_cast<unsigned>(c.shape.id), c.x, c.y, c.width, c.height, c.xoffset,
                      c.yoffset, c.xadvance);
    }
    std::vector<std::string> kernings;
    if (FT_HAS_KERNING(face)) {
        for (const Cell& l : cells) {
            for (const Cell& r : cells) {
                // A composed shape stands in for a glyph the face could not supply, so the face
                // has no kerning to give for it.
                if (l.shape.composed || r.shape.composed) continue;
                FT_Vector k{};
                // Both orders of a pair are asked for, since "AV" and "VA" may differ. Unscaled
                // values are in font units, like the outlines.
                FT_Get_Kerning(face, FT_Get_Char_Index(face, l.shape.id),
                               FT_Get_Char_Index(face, r.shape.id), FT_KERNING_UNSCALED, &k);
                const int amount = static_cast<int>(std::lround(static_cast<double>(k.x) * pxPerUnit));
                // Kerning that rounds to nothing is dropped: at 0.02 px per unit, -20 units is
                // -0.4 px and vanishes, while -40 is -0.8 and becomes -1.
                if (amount != 0) {
                    kernings.push_back(format("kerning first=%u second=%u amount=%d\n",
                                              static_cast<unsigned>(l.shape.id),
                                              static_cast<unsigned>(r.shape.id), amount));
                }
            }
        }
    }
    // The count stands before the pairs in the file, which is why they were collected first.
    fnt += format("kernings count=%zu\n", kernings.size());
    for (const std::string& k : kernings) fnt += k;

    std::ofstream out(args->out / (args->name + ".fnt"), std::ios::binary | std::ios::trunc);
    out << fnt;
    // A stream that failed to open also tests false here, so the opening needs no check of its
    // own.
    if (!out) {
        engine::log(format("fontgen: cannot write %s.fnt", args->name.c_str()));
        return 1;
    }
    std::string made = args->name + ".fnt: " + face->family_name + " " + std::to_string(args->size) +
                       " px, " + std::to_string(cells.size()) + " glyphs, page " +
                       std::to_string(pageW) + "x" + std::to_string(pageH) + " at 1x, " +
                       std::to_string(kernings.size()) + " kerning pairs";
    if (!composed.empty()) {
        made += ", composed:";
        for (const std::string& c : composed) made += " '" + c + "'";
    }
    engine::log(made);
    // The face goes first: closing the library also frees any faces still open, after which `face`
    // could not be released.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
