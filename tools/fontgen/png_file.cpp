/*
 * Writes a coverage image as an RGBA PNG through libpng, expanding one row at a time into a reused
 * buffer.
 */
#include "tools/fontgen/png_file.hpp"

#include <png.h>

#include <cstdio>

namespace fontgen {

bool writeWhitePng(const std::filesystem::path& path, const Coverage& page) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        // Either pointer may still be null here; libpng accepts that and frees whichever was made.
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    std::vector<uint8_t> row(static_cast<size_t>(page.width) * 4);
    // Becomes true only after the last call that can jump, so a jump back to `setjmp` finds it
    // still false.
    bool ok = false;
    // libpng reports errors by longjmp; nothing with a destructor lives between here and
    // the calls that may jump.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(page.width),
                     static_cast<png_uint_32>(page.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 9);
        png_write_info(png, info);
        for (int y = 0; y < page.height; ++y) {
            for (int x = 0; x < page.width; ++x) {
                uint8_t* px = &row[static_cast<size_t>(x) * 4];
                px[0] = px[1] = px[2] = 255;
                px[3] = page.pixels[static_cast<size_t>(y) * page.width + x];
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // `fclose` stands first so that the file is closed even after a failure. It also writes out
    // buffered data, so a full disk may only show up here.
    return std::fclose(f) == 0 && ok;
}

}  // namespace fontgen
