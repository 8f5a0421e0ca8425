#pragma once
// An image from a file, drawn at its natural size (pixels over the variant's factor) or at a
// size the caller gives. A file that cannot be read logs one line and draws nothing.

#include <filesystem>
#include <memory>

#include "engine/display/bitmap.hpp"
#include "engine/display/display_object.hpp"
#include "engine/display/renderer.hpp"

namespace engine {

class Resources;

class Image : public DisplayObject {
public:
    /// At its natural size in content units.
    Image(Resources& res, const std::filesystem::path& path);
    /// Stretched to `w` x `h` content units.
    Image(Resources& res, const std::filesystem::path& path, double w, double h);
    /// From pixels in memory, `w` x `h` content units.
    Image(std::shared_ptr<const Bitmap> bitmap, double w, double h);

    double width() const override { return w_; }
    double height() const override { return h_; }
    void setSize(double w, double h) {
        w_ = w;
        h_ = h;
    }
    /// False when the file could not be read (nothing is drawn).
    bool loaded() const { return static_cast<bool>(bitmap_); }
    /// The file the pixels came from (the variant chosen), empty when not loaded.
    const std::filesystem::path& file() const { return file_; }
    /// The variant factor used (1, 2 or 4).
    int variant() const { return factor_; }
    const std::shared_ptr<const Bitmap>& bitmap() const { return bitmap_; }

    /// Multiplies the image's colours (white leaves them as they are).
    void setFillColor(Color c) { tint_ = c; }
    void setBlendMode(BlendMode b) { blend_ = b; }
    /// A round image that keeps turning slowly (a background fan) is drawn at the nearest
    /// angle at which its farthest visible point has moved by whole pixels: between two such
    /// angles it draws the same frame, which a window need not draw again. It lies at most
    /// half a pixel from its exact place.
    void setTurnsInPixelSteps(bool on) { pixelSteps_ = on; }

protected:
    void draw(Renderer& r, const Affine& world, double opacity) override;

private:
    std::shared_ptr<const Bitmap> bitmap_;
    std::filesystem::path file_;
    int factor_ = 1;
    double w_ = 0, h_ = 0;
    Color tint_ = colors::white;
    BlendMode blend_ = BlendMode::normal;
    bool pixelSteps_ = false;
};

}  // namespace engine
