#pragma once
// The bitmap fonts the game registers by name ("Scada_17", "Digital_45"): each .fnt file with
// its pages, every page loaded in the variant ("@2", "@4") that suits the screen, as images
// are. Owned by whoever owns the Resources (the Platform); texts share the loaded faces.

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/display/bitmap.hpp"
#include "engine/display/bitmap_font.hpp"

namespace engine {

class Resources;

/// A parsed font and its page images.
struct BitmapFontFace {
    std::string name;
    BitmapFont font;
    struct Page {
        /// nullptr when the page file could not be read (its glyphs draw nothing).
        std::shared_ptr<const Bitmap> bitmap;
        /// Page pixels per 1x font pixel (the variant's factor: 1, 2 or 4).
        int factor = 1;
    };
    std::vector<Page> pages;
    /// Characters already reported as missing (each is logged once per font).
    mutable std::set<char32_t> reportedMissing;
};

class BitmapFonts {
public:
    explicit BitmapFonts(Resources& res) : res_(res) {}

    /// Loads the .fnt file at `fntPath` (resource-relative or absolute) and its pages, and
    /// names it `name` (replacing an earlier font of that name). False, with one log line
    /// naming the file and the fault, when the file cannot be read or parsed. A page that
    /// cannot be read is logged too, but the font is kept.
    bool registerFont(const std::string& name, const std::filesystem::path& fntPath);
    /// The font registered as `name`, or nullptr (logged once per name).
    std::shared_ptr<const BitmapFontFace> find(const std::string& name);

private:
    Resources& res_;
    std::map<std::string, std::shared_ptr<const BitmapFontFace>> faces_;
    std::set<std::string> reported_;
};

}  // namespace engine
