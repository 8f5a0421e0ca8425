#pragma once
// Writing RGBA pages as PNG files (libpng; no time stamp or text chunks, so the same pixels
// give the same bytes).

#include <cstdint>
#include <filesystem>
#include <vector>

namespace fontgen {

/// An 8-bit coverage image, row 0 at the top.
struct Coverage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height
    uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

/// Writes `page` as white glyphs on transparent: RGB 255, alpha = coverage.
bool writeWhitePng(const std::filesystem::path& path, const Coverage& page);

}  // namespace fontgen
