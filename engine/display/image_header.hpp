#pragma once
// What an image file says of itself before it is decoded: its format and its size. Files
// from outside (a downloaded picture) are checked with it, so that a small file announcing a
// huge picture is refused before any pixel memory is taken.

#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

struct ImageHeader {
    enum class Format { png, jpeg };
    Format format = Format::png;
    int width = 0;
    int height = 0;

    uint64_t pixels() const { return static_cast<uint64_t>(width) * static_cast<uint64_t>(height); }
    /// The type name the image decoder knows the format by.
    const char* decoderType() const { return format == Format::png ? "PNG" : "JPG"; }
};

/// The format and size in the first bytes of a PNG (its IHDR) or a baseline, extended or
/// progressive JPEG (its first frame header); nothing for any other format (lossless and
/// hierarchical JPEGs included), a cut header or a side of 0.
std::optional<ImageHeader> readImageHeader(std::string_view bytes);

}  // namespace engine
