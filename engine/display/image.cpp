#include "engine/display/image.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/display/resources.hpp"

namespace engine {

Image::Image(Resources& res, const std::filesystem::path& path) {
    if (auto img = res.image(path)) {
        bitmap_ = img->bitmap;
        file_ = img->file;
        factor_ = img->factor;
        w_ = static_cast<double>(bitmap_->width()) / factor_;
        h_ = static_cast<double>(bitmap_->height()) / factor_;
    }
}

Image::Image(Resources& res, const std::filesystem::path& path, double w, double h) : w_(w), h_(h) {
    if (auto img = res.image(path)) {
        bitmap_ = img->bitmap;
        file_ = img->file;
        factor_ = img->factor;
    }
}

Image::Image(std::shared_ptr<const Bitmap> bitmap, double w, double h)
    : bitmap_(std::move(bitmap)), w_(w), h_(h) {}

namespace {

// `world` turned about the middle of the local box (0,0)-(w,h) to the nearest angle at which
// the farthest point of the box's inscribed circle that lies in the clip has moved on by a
// whole pixel.
Affine steppedTurn(const Renderer& r, const Affine& world, double w, double h) {
    const Affine px = r.view() * world;
    const double sx = std::hypot(px.a, px.b), sy = std::hypot(px.c, px.d);
    const Point centre = px.apply({w / 2, h / 2});
    const Renderer::PixelBox clip = r.clipBox();
    double farthest = 0;
    for (double cx : {clip.x0, clip.x1})
        for (double cy : {clip.y0, clip.y1}) farthest = std::max(farthest, std::hypot(cx - centre.x, cy - centre.y));
    const double radius = std::min({w * sx / 2, h * sy / 2, farthest});
    if (!(radius > 1) || sx <= 0) return world;
    const double step = 1 / radius;  // radians
    const double angle = std::atan2(px.b, px.a);
    double turn = (std::round(angle / step) * step - angle) * 180 / std::numbers::pi;
    if (px.a * px.d - px.b * px.c < 0) turn = -turn;
    Affine out = world * Affine::translate(w / 2, h / 2) * Affine::rotate(turn) * Affine::translate(-w / 2, -h / 2);
    // The same step reached from two nearby angles differs in the last bits: round those
    // away (far below a pixel's millionth), so that it is the very same placement.
    auto grid = [](double v) { return std::ldexp(std::round(std::ldexp(v, 30)), -30); };
    for (double* v : {&out.a, &out.b, &out.c, &out.d, &out.tx, &out.ty}) *v = grid(*v);
    return out;
}

}  // namespace

void Image::draw(Renderer& r, const Affine& world, double opacity) {
    if (!bitmap_) return;
    DrawStyle style;
    style.alpha = opacity;
    style.tint = tint_;
    style.blend = blend_;
    r.drawBitmap(*bitmap_, pixelSteps_ ? steppedTurn(r, world, w_, h_) : world, w_, h_, style);
}

}  // namespace engine
