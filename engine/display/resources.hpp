#pragma once
// What display objects load: images (with their "@2"/"@4" variants) and fonts, from the
// resource folder, and the pixel densities they are made for. Owned by the Platform; images
// and texts keep a reference.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "engine/display/bitmap.hpp"
#include "engine/display/fonts.hpp"

namespace engine {

class Resources {
public:
    /// `resourceDir` holds the assets/ tree; `screenScale` is the screen's device pixels per
    /// content unit (it picks image variants and the density texts are rasterised at).
    Resources(std::filesystem::path resourceDir, double screenScale);

    const std::filesystem::path& resourceDir() const { return resourceDir_; }
    Fonts& fonts() { return fonts_; }

    /// Device pixels per content unit of the screen: picks image variants.
    double screenScale() const { return screenScale_; }
    /// Output pixels per content unit that texts are rasterised at (follows the window).
    double textScale() const { return textScale_; }
    void setTextScale(double s) { textScale_ = s > 0 ? s : 1; }

    /// The variant factor for a scale: 4 at 3 or more, 2 at 1.5 or more, else 1.
    static int variantFor(double scale);
    /// `path` with "@2" (or "@4") put before its extension.
    static std::filesystem::path variantPath(const std::filesystem::path& path, int factor);

    struct LoadedImage {
        std::shared_ptr<const Bitmap> bitmap;
        int factor = 1;  ///< 1, 2 or 4: pixels per content unit the file was made for
        std::filesystem::path file;
    };
    /// Loads the image at `path` (relative to the resource folder, or absolute), taking the
    /// best variant that exists for the screen scale and falling back to smaller ones. Cached
    /// while in use. Nothing when no variant can be read; the first such miss of a file logs one
    /// line naming it.
    std::optional<LoadedImage> image(const std::filesystem::path& path);
    /// No image file read is larger than this (bytes).
    static constexpr size_t kMaxImageFileBytes = 32u << 20;
    /// No image decoded has more pixels than this unless the caller says (the largest of the
    /// game's own is about 5.2 million).
    static constexpr uint64_t kMaxDecodedPixels = 4096u * 4096u;
    /// Decodes a PNG or JPEG file as a bitmap (no variants, no cache); nothing, with one log
    /// line, when it is unreadable, another format, or its header announces more than
    /// `maxPixels` pixels (checked before decoding).
    static std::shared_ptr<Bitmap> decode(const std::filesystem::path& file, uint64_t maxPixels = kMaxDecodedPixels);
    /// Writes `bitmap` as a PNG file; false (with a log line) on failure.
    static bool savePng(const Bitmap& bitmap, const std::filesystem::path& file);

private:
    std::filesystem::path resolve(const std::filesystem::path& p) const;
    std::filesystem::path resourceDir_;
    double screenScale_;
    double textScale_;
    Fonts fonts_;
    std::map<std::filesystem::path, std::weak_ptr<const Bitmap>> cache_;
    // Missing images already logged: a screen that builds many copies of one missing image
    // says so once. The file is still looked for each time, so one that appears later loads.
    std::set<std::filesystem::path> reportedMissing_;
};

}  // namespace engine
