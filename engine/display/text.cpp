/*
 * Keeps a text as options plus a bitmap that is built late and reused. The setters for text, font,
 * size, alignment and wrap width just mark it stale; width(), height() and drawCoverage() go
 * through ensureRaster(), which rebuilds it when it is stale or the output scale has changed.
 * Bitmaps are measured in pixels, so sizes are divided by that scale on their way back to content
 * units. Colour is applied as a tint while drawing and so costs no rebuild.
 */
#include "engine/display/text.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>

#include "engine/display/renderer.hpp"
#include "engine/display/resources.hpp"

namespace engine {

namespace {
int pixelSizeFor(double fontSize, double scale) {
    return std::max(1, static_cast<int>(std::lround(fontSize * scale)));
}

// Renders white text (coverage in alpha) into a premultiplied bitmap.
std::shared_ptr<Bitmap> rasterise(TTF_Font* font, const std::string& text, int wrapPx, TextAlign align) {
    int ttfAlign = align == TextAlign::center ? TTF_WRAPPED_ALIGN_CENTER
                   : align == TextAlign::right ? TTF_WRAPPED_ALIGN_RIGHT
                                               : TTF_WRAPPED_ALIGN_LEFT;
    // The alignment is state of the font, not an argument of the render call, so it is set each
    // time; a font last used with another alignment would otherwise keep it.
    TTF_SetFontWrappedAlign(font, ttfAlign);
    SDL_Color white{255, 255, 255, 255};
    // The clamp matters because a negative width cast to Uint32 would become a huge one.
    SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white, static_cast<Uint32>(std::max(wrapPx, 0)));
    if (!s) return nullptr;
    // Fixes the layout to 32 bits with alpha in the top byte, which the shift by 24 below relies
    // on.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    if (!argb) return nullptr;
    auto bm = std::make_shared<Bitmap>(argb->w, argb->h);
    SDL_LockSurface(argb);
    for (int y = 0; y < argb->h; ++y) {
        // The pitch counts bytes and may include padding, so the row is found before casting to
        // pixels.
        const auto* src = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch);
        uint32_t* dst = bm->row(y);
        for (int x = 0; x < argb->w; ++x) {
            uint32_t a = src[x] >> 24;
            // Coverage 0x80 becomes 0x80808080.
            dst[x] = (a << 24) | (a << 16) | (a << 8) | a;  // white, premultiplied
        }
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    bm->markChanged();
    return bm;
}
}  // namespace

Text::Text(Resources& res, TextOptions options) : res_(res), options_(std::move(options)) {}

Text::~Text() = default;

void Text::setText(std::string text) {
    if (text == options_.text) return;
    options_.text = std::move(text);
    dirty_ = true;
}

void Text::setFontSize(double size) {
    if (size == options_.fontSize) return;
    options_.fontSize = size;
    dirty_ = true;
}

void Text::setFont(std::string font) {
    if (font == options_.font) return;
    options_.font = std::move(font);
    dirty_ = true;
}

void Text::setAlign(TextAlign a) {
    if (a == options_.align) return;
    options_.align = a;
    dirty_ = true;
}

void Text::setWrapWidth(double w) {
    if (w == options_.width) return;
    options_.width = w;
    dirty_ = true;
}

bool Text::ensureRaster() const {
    double scale = res_.textScale();
    if (dirty_ || scale != rasterScale_) {
        // Cleared before the work, so a missing font or failed render is not retried until an
        // option or the scale changes.
        dirty_ = false;
        rasterScale_ = scale;
        raster_.reset();
        w_ = h_ = 0;
        if (!options_.text.empty()) {
            TTF_Font* font = res_.fonts().open(options_.font, pixelSizeFor(options_.fontSize, scale));
            if (font) {
                int wrap = options_.width > 0 ? static_cast<int>(std::lround(options_.width * scale)) : 0;
                raster_ = rasterise(font, options_.text, wrap, options_.align);
                if (raster_) {
                    w_ = raster_->width() / scale;
                    h_ = raster_->height() / scale;
                    // A wrapped text is as wide as its box, so that alignment means something.
                    if (options_.width > 0) w_ = std::max(w_, options_.width);
                }
            }
        }
    }
    return static_cast<bool>(raster_);
}

double Text::width() const {
    ensureRaster();
    return w_;
}

double Text::height() const {
    ensureRaster();
    return h_;
}

// Opens the font at the same rounded pixel size as ensureRaster(), but asks SDL_ttf for the extent
// without rendering or wrapping. A failed measurement gives 0.
double Text::measure(Resources& res, const std::string& text, const std::string& font, double size) {
    if (text.empty()) return 0;
    double scale = res.textScale();
    TTF_Font* f = res.fonts().open(font, pixelSizeFor(size, scale));
    if (!f) return 0;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(f, text.c_str(), &w, &h) != 0) return 0;
    return w / scale;
}

void Text::drawCoverage(Renderer& r, const Affine& world, double opacity, Color c) {
    if (!ensureRaster()) return;
    DrawStyle style;
    style.alpha = opacity;
    style.tint = c;
    double rw = raster_->width() / rasterScale_, rh = raster_->height() / rasterScale_;
    // In a wrapped box wider than the lines, the lines sit as aligned within the box.
    double dx = 0;
    if (w_ > rw) {
        if (options_.align == TextAlign::center) dx = (w_ - rw) / 2;
        if (options_.align == TextAlign::right) dx = w_ - rw;
    }
    r.drawBitmap(*raster_, world * Affine::translate(dx, 0), rw, rh, style);
}

void Text::draw(Renderer& r, const Affine& world, double opacity) {
    drawCoverage(r, world, opacity, options_.color);
}

// The main text goes last so that it covers both offset copies. The three passes share one raster,
// as they differ just in tint and position.
void EmbossedText::draw(Renderer& r, const Affine& world, double opacity) {
    drawCoverage(r, world * Affine::translate(1, 1), opacity, emboss_.highlight);
    drawCoverage(r, world * Affine::translate(-1, -1), opacity, emboss_.shadow);
    drawCoverage(r, world, opacity, color());
}

}  // namespace engine
