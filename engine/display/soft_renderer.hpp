#pragma once
// The software back-end: our own blitter into a bitmap in memory. It draws any affine placement
// (turned, scaled, anchored) by walking only the output pixels inside both the clip and the
// placed image, one row span at a time in fixed point, so a large turning image costs what
// it covers on screen and nothing more. Sampling is nearest-pixel, as SDL's software renderer
// does at its default quality; `smooth` styles filter between pixels instead. The pixel work
// of each span is in soft_spans.hpp, eight pixels at a time where the machine allows.

#include <memory>

#include "engine/display/renderer.hpp"

namespace engine {

class SoftRenderer final : public Renderer {
public:
    /// An output of `width` x `height` pixels.
    SoftRenderer(int width, int height);

    int outputWidth() const override { return target_.width(); }
    int outputHeight() const override { return target_.height(); }
    /// Changes the output size (the content is lost).
    void resize(int width, int height);
    /// The output pixels (premultiplied 0xAARRGGBB), for a window back-end to show.
    const Bitmap& target() const { return target_; }

    using Renderer::drawBitmap;
    void clear(Color c) override;
    void drawBitmap(const Bitmap& bitmap, const SourceRect& src, const Affine& world, double w, double h,
                    const DrawStyle& style) override;
    void fillRect(const Affine& world, double w, double h, Color color, double alpha) override;
    /// Draws the list band by band: every call on a band of rows before the next band, so that
    /// the band stays in the processor's cache while all the layers are laid on it (a large
    /// output does not fit there whole). The same pixels as making the calls one after another.
    bool play(const DrawList& list) override;
    void present() override {}
    std::shared_ptr<Bitmap> readPixels() override;

    /// Draws with the plain kernels, one pixel at a time, instead of the fast ones. They draw
    /// the same pixels; tests compare the two.
    void usePlainKernels(bool plain) { plain_ = plain; }

private:
    PixelBox clip() const { return band_ ? *band_ : clipBox(); }

    Bitmap target_;
    bool plain_ = false;
    const PixelBox* band_ = nullptr;  // while playing a list: the clip of the call within the band
};

}  // namespace engine
