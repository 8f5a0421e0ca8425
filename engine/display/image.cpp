#include "engine/display/image.hpp"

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

void Image::draw(Renderer& r, const Affine& world, double opacity) {
    if (!bitmap_) return;
    DrawStyle style;
    style.alpha = opacity;
    style.tint = tint_;
    style.blend = blend_;
    r.drawBitmap(*bitmap_, world, w_, h_, style);
}

}  // namespace engine
