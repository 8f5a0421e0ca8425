// Fuzz target of the .fnt parser: any bytes give a font or an error (notes only beside a
// font), and a font never points outside its pages.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/display/bitmap_font.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const engine::BitmapFontResult r = engine::parseBitmapFont(text, "fuzz.fnt");
    if (!r.font) {
        if (r.error.empty() || !r.notes.empty()) std::abort();
        return 0;
    }
    for (const auto& [id, g] : r.font->glyphs) {
        if (g.x + g.width > r.font->scaleW || g.y + g.height > r.font->scaleH ||
            g.page >= static_cast<int>(r.font->pages.size())) {
            std::abort();
        }
    }
    // Laying out arbitrary UTF-8 must hold too.
    (void)r.font->layout(text.substr(0, 256));
    return 0;
}
