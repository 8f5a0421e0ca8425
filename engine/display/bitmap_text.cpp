/*
 * Shows a string in a bitmap font by laying it out when the text changes and drawing from the
 * stored result. layOut() runs from the constructor and from setText(), and draw() only reads the
 * positions it left. Those point into the font, which font_ keeps alive beside them.
 */
#include "engine/display/bitmap_text.hpp"

#include <cstdio>

#include "engine/core/log.hpp"
#include "engine/display/renderer.hpp"

namespace engine {
namespace {
std::string codePoint(char32_t c) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
    return hex;
}
}  // namespace

BitmapText::BitmapText(std::shared_ptr<const BitmapFontFace> font, std::string text)
    : font_(std::move(font)), text_(std::move(text)) {
    layOut();
}

void BitmapText::setText(std::string text) {
    // The round sets its score every clock tick; the same text keeps its layout.
    if (text == text_) return;
    text_ = std::move(text);
    layOut();
}

void BitmapText::layOut() {
    if (!font_) {
        layout_ = {};
        return;
    }
    layout_ = font_->font.layout(text_);
    for (char32_t c : layout_.missing) {
        // The set belongs to the shared face, so a second text with the same gap logs nothing.
        if (font_->reportedMissing.insert(c).second) {
            log("Bitmap font " + font_->name + " has no glyph for " + codePoint(c));
        }
    }
}

void BitmapText::draw(Renderer& r, const Affine& world, double opacity) {
    if (!font_) return;
    DrawStyle style;
    style.alpha = opacity;
    style.tint = color_;
    style.smooth = true;  // texts are usually drawn scaled (half size on the score panel)
    for (const PlacedGlyph& p : layout_.glyphs) {
        const BitmapFontFace::Page& page = font_->pages[static_cast<size_t>(p.glyph->page)];
        if (!page.bitmap) continue;
        const int f = page.factor;
        // Only the source is scaled: with factor 2, a cell at x=10 of width 8 is read from 20, 16
        // wide, and still drawn 8 units wide.
        const SourceRect src{p.glyph->x * f, p.glyph->y * f, p.glyph->width * f, p.glyph->height * f};
        r.drawBitmap(*page.bitmap, src, world * Affine::translate(p.x, p.y), p.glyph->width,
                     p.glyph->height, style);
    }
}

}  // namespace engine
