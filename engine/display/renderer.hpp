#pragma once
// The renderer back-end interface. Display objects draw through it in content units; the view
// transform set by the app maps content units to output pixels (letter-box scale and offset).
// Back-ends: SoftRenderer (our own blitter into memory: headless runs, windows without a GPU)
// and SdlRenderer (SDL's accelerated renderer).

#include <memory>
#include <vector>

#include "engine/display/bitmap.hpp"
#include "engine/display/color.hpp"
#include "engine/display/geometry.hpp"

namespace engine {

class DrawList;

enum class BlendMode { normal, add };

/// How a bitmap is laid on the output.
struct DrawStyle {
    double alpha = 1;              ///< 0..1, multiplied into every pixel
    Color tint = colors::white;    ///< multiplies the colour channels (and its `a` the alpha)
    BlendMode blend = BlendMode::normal;
    bool smooth = false;           ///< filter between source pixels when scaling
};

/// A part of a bitmap in its pixels.
struct SourceRect {
    int x = 0, y = 0, w = 0, h = 0;
};

class Renderer {
public:
    virtual ~Renderer() = default;

    /// Size of the output in pixels.
    virtual int outputWidth() const = 0;
    virtual int outputHeight() const = 0;

    /// Content units -> output pixels. Display objects are drawn through it.
    void setView(const Affine& view) { view_ = view; }
    const Affine& view() const { return view_; }
    /// Output pixels per content unit along x (texts are rasterised at this density).
    double pixelScale() const { return view_.scaleX(); }

    /// Fills the whole output (ignoring clips) with an opaque colour.
    virtual void clear(Color c) = 0;
    /// Draws `src` of `bitmap` stretched over the local rectangle (0,0)-(w,h), which `world`
    /// places in content units.
    virtual void drawBitmap(const Bitmap& bitmap, const SourceRect& src, const Affine& world, double w,
                            double h, const DrawStyle& style) = 0;
    /// Draws all of `bitmap` over (0,0)-(w,h) placed by `world`.
    void drawBitmap(const Bitmap& bitmap, const Affine& world, double w, double h, const DrawStyle& style) {
        drawBitmap(bitmap, SourceRect{0, 0, bitmap.width(), bitmap.height()}, world, w, h, style);
    }
    /// Fills the local rectangle (0,0)-(w,h) placed by `world` with `color` times `alpha`.
    virtual void fillRect(const Affine& world, double w, double h, Color color, double alpha) = 0;

    /// Limits drawing to the output box around the local rectangle (0,0)-(w,h) placed by
    /// `world`, within the current limit. Pairs with popClip().
    void pushClip(const Affine& world, double w, double h);
    void popClip();

    /// Draws the calls `list` kept, as if they were made here, and answers true; a back-end
    /// that cannot answers false and draws nothing.
    virtual bool play(const DrawList& list) {
        (void)list;
        return false;
    }

    /// Shows what was drawn (a window back-end flips; an offscreen one does nothing).
    virtual void present() = 0;
    /// A copy of the output as it stands.
    virtual std::shared_ptr<Bitmap> readPixels() = 0;

    struct PixelBox {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 exclusive
    };
    /// The active clip in output pixels (the whole output when none is pushed).
    PixelBox clipBox() const;

protected:
    /// Back-ends that clip in hardware follow changes here.
    virtual void clipChanged() {}

private:
    Affine view_;
    std::vector<PixelBox> clips_;
};

}  // namespace engine
