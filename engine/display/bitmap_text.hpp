#pragma once
// A text drawn with a bitmap font: each character is a cell of the font's page, tinted with
// the text's colour (the pages are white). Its box is the laid-out text in 1x font pixels,
// which are content units; scale, anchor, rotation and alpha are the display object's.
//
//   auto* score = group.add<BitmapText>(bitmapFonts.find("Digital_45"), "12,345");
//   score->xScale = score->yScale = 0.5;

#include <memory>
#include <string>

#include "engine/display/bitmap_font.hpp"
#include "engine/display/bitmap_fonts.hpp"
#include "engine/display/color.hpp"
#include "engine/display/display_object.hpp"

namespace engine {

class BitmapText : public DisplayObject {
public:
    /// A text in `font` (nullptr draws nothing and measures 0 x 0).
    BitmapText(std::shared_ptr<const BitmapFontFace> font, std::string text = {});

    double width() const override { return layout_.width; }
    double height() const override { return font_ ? layout_.height : 0; }

    const std::string& text() const { return text_; }
    std::string shownText() const override { return text_; }
    /// Changes the text; "\n" starts a new line. Characters the font lacks are skipped (and
    /// logged once per font and character).
    void setText(std::string text);
    /// Multiplies the white glyphs: the text's colour (white by default).
    void setColor(Color c) { color_ = c; }
    Color color() const { return color_; }
    /// The glyphs as laid out (for tests and measuring).
    const TextLayout& layout() const { return layout_; }
    const std::shared_ptr<const BitmapFontFace>& font() const { return font_; }

protected:
    void draw(Renderer& r, const Affine& world, double opacity) override;

private:
    void layOut();

    std::shared_ptr<const BitmapFontFace> font_;
    std::string text_;
    TextLayout layout_;
    Color color_ = colors::white;
};

}  // namespace engine
