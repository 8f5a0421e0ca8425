#pragma once
// Bitmap fonts in the AngelCode BMFont text format: an "info" line, a "common" line, one
// "page" line per texture page, "chars"/"char" lines and "kernings"/"kerning" lines. The
// coordinates are those of the 1x pages; "@2" and "@4" pages of the same layout are chosen
// by the text object like image variants.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

/// One character's cell on a page and how it sits on the line, in 1x page pixels.
struct BitmapGlyph {
    char32_t id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    /// From the pen position to the cell's top-left corner (y down from the line's top).
    int xoffset = 0, yoffset = 0;
    /// How far the pen moves after the character.
    int xadvance = 0;
    int page = 0;
};

/// Where one character of a laid-out text goes: the cell's top-left corner in font pixels
/// from the text's top-left corner.
struct PlacedGlyph {
    const BitmapGlyph* glyph;
    int x, y;
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;
    /// The text's box in font pixels: the widest line's advance and the lines' height.
    int width = 0, height = 0;
    /// Characters the font has no glyph for (skipped), in order of appearance.
    std::u32string missing;
};

struct BitmapFont {
    std::string face;
    int size = 0;
    int lineHeight = 0;
    /// From the line's top to the baseline.
    int base = 0;
    /// Size of every page at 1x.
    int scaleW = 0, scaleH = 0;
    /// Page file names by page id, relative to the folder of the .fnt file.
    std::vector<std::string> pages;
    std::unordered_map<char32_t, BitmapGlyph> glyphs;
    std::map<std::pair<char32_t, char32_t>, int> kernings;

    /// The glyph of `c`, or nullptr.
    const BitmapGlyph* glyph(char32_t c) const;
    /// Extra advance between `first` and `second` (0 when the pair is not kerned).
    int kerning(char32_t first, char32_t second) const;
    /// Lays out UTF-8 `text`: "\n" starts a new line `lineHeight` lower; characters without
    /// a glyph are skipped and listed in `missing`.
    TextLayout layout(std::string_view text) const;
};

/// A parsed font, or the reason there is none.
struct BitmapFontResult {
    std::optional<BitmapFont> font;
    /// "NAME:LINE: what is wrong" (or "NAME: ..." for a fault of the file as a whole).
    std::string error;
    /// With a font: "NAME:LINE: ..." for each line that was read but not used as it stands
    /// (a character given again, whose later definition is kept).
    std::vector<std::string> notes;
};

/// Parses the text of a .fnt file; `fileName` names it in error messages. Never throws: any
/// bytes give either a font or an error. Page file names must be plain names or relative
/// paths inside the font's folder (no "..", no absolute paths).
///
/// Takes the files common generators write: CRLF line ends, a byte-order mark, quoted values
/// with spaces or quotes, keys and lines of kinds it does not use, no kerning block, and a
/// character listed more than once (the last definition wins). Refuses what cannot be drawn
/// right: a missing or malformed required value, a character outside its page or on a page
/// that does not exist, fewer characters or kerning pairs than the file announces (a file cut
/// short), an unsafe page path, and the binary and XML variants of the format.
BitmapFontResult parseBitmapFont(std::string_view text, std::string_view fileName);

/// Reads and parses a .fnt file (errors name the file by its file name).
BitmapFontResult loadBitmapFont(const std::filesystem::path& path);

/// Decodes UTF-8 into code points; a malformed byte becomes U+FFFD.
std::u32string decodeUtf8(std::string_view text);

}  // namespace engine
