#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace assets_test {

/// A decoded PNG as 8-bit RGBA, rows top to bottom.
struct PngImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes

    uint8_t alpha(uint32_t x, uint32_t y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + 3]; }
    const uint8_t* pixel(uint32_t x, uint32_t y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

/// Result of reading a PNG: the image, or an error naming what is wrong.
struct PngResult {
    PngImage image;
    std::string error;  // empty on success
};

/// Reads only the IHDR chunk: width and height, without decoding pixels.
/// Returns false (and leaves the outputs alone) when the file is not a PNG.
bool readPngSize(const std::filesystem::path& file, uint32_t& width, uint32_t& height);

/// Decodes a non-interlaced 8-bit PNG (grey, grey+alpha, RGB, RGBA or palette) into RGBA.
/// The art pipeline writes 8-bit RGBA; the other types are accepted so a foreign file gives a
/// clear answer rather than garbage.
PngResult readPng(const std::filesystem::path& file);

}  // namespace assets_test
