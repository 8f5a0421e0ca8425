#pragma once
// A text drawn with a TTF/OTF/WOFF font through SDL_ttf. It is rasterised at the density of
// the output (Resources::textScale) so it stays sharp at every window size, and again only
// when its text, font, size, wrap width, alignment or the density change. Lines break at "\n"
// and, with a width, where words no longer fit.

#include <memory>
#include <string>

#include "engine/display/bitmap.hpp"
#include "engine/display/color.hpp"
#include "engine/display/display_object.hpp"

namespace engine {

class Resources;

enum class TextAlign { left, center, right };

struct TextOptions {
    std::string text{};
    /// A font name (see Fonts): "Russo One", "system", or a font file path.
    std::string font = "system";
    /// The font's size in content units.
    double fontSize = 14;
    /// Wrap width in content units; 0 breaks lines only at "\n".
    double width = 0;
    /// How lines of a multi-line text line up with each other.
    TextAlign align = TextAlign::left;
    Color color = colors::white;
};

class Text : public DisplayObject {
public:
    Text(Resources& res, TextOptions options);
    ~Text() override;

    /// Size of the rasterised text in content units (0 x 0 for an empty text or missing font).
    double width() const override;
    double height() const override;

    const std::string& text() const { return options_.text; }
    std::string shownText() const override { return options_.text; }
    void setText(std::string text);
    const TextOptions& options() const { return options_; }
    void setFontSize(double size);
    void setFont(std::string font);
    void setColor(Color c) { options_.color = c; }
    Color color() const { return options_.color; }
    void setAlign(TextAlign a);
    void setWrapWidth(double w);

    /// Width in content units of `text` in `font` at `size` on one line, as a Text would
    /// measure it (0 when the font is missing).
    static double measure(Resources& res, const std::string& text, const std::string& font, double size);

protected:
    void draw(Renderer& r, const Affine& world, double opacity) override;
    /// Draws the rasterised coverage placed by `world`, coloured `c`. For subclasses that
    /// draw the text more than once (embossing).
    void drawCoverage(Renderer& r, const Affine& world, double opacity, Color c);
    /// Brings the raster up to date; false when there is nothing to draw.
    bool ensureRaster() const;

private:
    Resources& res_;
    TextOptions options_;
    mutable std::shared_ptr<Bitmap> raster_;  // white coverage
    mutable bool dirty_ = true;
    mutable double rasterScale_ = 0;
    mutable double w_ = 0, h_ = 0;
};

/// A text with a highlight copy below right and a shadow copy above left, as phone engines
/// draw embossed labels.
class EmbossedText : public Text {
public:
    struct Emboss {
        Color highlight{255, 255, 255, 140};
        Color shadow{0, 0, 0, 90};
    };
    EmbossedText(Resources& res, TextOptions options) : Text(res, std::move(options)) {}
    void setEmbossColor(const Emboss& e) { emboss_ = e; }
    const Emboss& embossColor() const { return emboss_; }

protected:
    void draw(Renderer& r, const Affine& world, double opacity) override;

private:
    Emboss emboss_;
};

}  // namespace engine
