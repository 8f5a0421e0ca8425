/*
 * Finds the image file that suits the screen's density, decodes it into a premultiplied bitmap and
 * shares it while someone holds it. image() walks from the wanted variant down to the plain file,
 * trying the cache, then the disk, then decode(), which checks file size and header before
 * SDL_image gets the bytes. savePng() goes the other way, from a bitmap to a file.
 */
#include "engine/display/resources.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <system_error>

#include "engine/core/log.hpp"
#include "engine/display/image_header.hpp"
#include "engine/system/files.hpp"

namespace engine {

namespace fs = std::filesystem;

// Members initialise in the order the class declares them: textScale_ and fonts_ read resourceDir_
// and screenScale_ and must stay declared after them, since the resourceDir parameter has been
// moved from by then.
Resources::Resources(fs::path resourceDir, double screenScale)
    : resourceDir_(std::move(resourceDir)),
      screenScale_(screenScale > 0 ? screenScale : 1),
      textScale_(screenScale_),
      fonts_(resourceDir_) {}

int Resources::variantFor(double scale) {
    if (scale >= 3) return 4;
    if (scale >= 1.5) return 2;
    return 1;
}

fs::path Resources::variantPath(const fs::path& path, int factor) {
    if (factor <= 1) return path;
    fs::path out = path;
    out.replace_filename(path.stem().string() + "@" + std::to_string(factor) + path.extension().string());
    return out;
}

fs::path Resources::resolve(const fs::path& p) const { return p.is_absolute() ? p : resourceDir_ / p; }

std::shared_ptr<Bitmap> Resources::decode(const fs::path& file, uint64_t maxPixels) {
    const Files::Read read = Files::readUpTo(file, kMaxImageFileBytes);
    if (read.status != Files::Read::Status::ok) {
        // A missing file is passed over silently here; image() reports misses itself, once per
        // path.
        if (read.status != Files::Read::Status::missing) log("Image " + file.string() + " not read: " + read.error);
        return nullptr;
    }
    // The header is checked first, and the decoder is told the format it names, so that no
    // other format's decoder sees the bytes and no size past the limit is ever allocated.
    const std::optional<ImageHeader> header = readImageHeader(read.bytes);
    if (!header) {
        log("Image " + file.string() + " refused: not a PNG or JPEG file");
        return nullptr;
    }
    if (header->pixels() > maxPixels) {
        log("Image " + file.string() + " refused: " + std::to_string(header->width) + "x" +
            std::to_string(header->height) + " is more than " + std::to_string(maxPixels) + " pixels");
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(read.bytes.data(), static_cast<int>(read.bytes.size()));
    // The 1 hands `rw` to SDL_image, which closes it even on failure. `rw` only points into
    // read.bytes, which must stay alive until the decoding is done.
    SDL_Surface* raw = rw ? IMG_LoadTyped_RW(rw, 1, header->decoderType()) : nullptr;
    if (!raw) return nullptr;
    // The pixel limit was checked against the header's size, so a picture that decodes to another
    // size is dropped.
    if (raw->w != header->width || raw->h != header->height) {
        SDL_FreeSurface(raw);
        return nullptr;
    }
    // One fixed format lets the loop below read each pixel as a uint32_t with alpha in the top
    // byte, whatever the file held.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    if (!s) return nullptr;
    auto bm = std::make_shared<Bitmap>(s->w, s->h);
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        // Rows are stepped by pitch, in bytes, as a surface row may be padded beyond its pixels.
        const auto* src = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
        uint32_t* dst = bm->row(y);
        for (int x = 0; x < s->w; ++x) {
            uint32_t p = src[x];
            uint32_t a = p >> 24;
            // Opaque and fully transparent pixels are shortcuts; the formula below would give the
            // same values.
            if (a == 255) {
                dst[x] = p;
            } else if (a == 0) {
                dst[x] = 0;
            } else {
                // Multiplies a channel by alpha, rounding to nearest: v = 100 with a = 128 gives
                // (12800 + 127) / 255 = 50.
                auto pm = [a](uint32_t v) { return (v * a + 127) / 255; };
                dst[x] = (a << 24) | (pm((p >> 16) & 0xFF) << 16) | (pm((p >> 8) & 0xFF) << 8) | pm(p & 0xFF);
            }
        }
    }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    bm->markChanged();
    return bm;
}

bool Resources::savePng(const Bitmap& bitmap, const fs::path& file) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, bitmap.width(), bitmap.height(), 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) {
        log("Screenshot: cannot make a surface: " + std::string(SDL_GetError()));
        return false;
    }
    for (int y = 0; y < bitmap.height(); ++y) {
        auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < bitmap.width(); ++x) {
            Color c = bitmap.at(x, y);  // PNG keeps straight alpha
            dst[x] = (uint32_t{c.a} << 24) | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
        }
    }
    std::error_code ec;
    // An error here is not reported separately; if the folder is lacking, the save below fails and
    // logs.
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    bool ok = IMG_SavePNG(s, file.string().c_str()) == 0;
    if (!ok) log("Screenshot: cannot write " + file.string() + ": " + std::string(IMG_GetError()));
    SDL_FreeSurface(s);
    return ok;
}

std::optional<Resources::LoadedImage> Resources::image(const fs::path& path) {
    fs::path base = resolve(path);
    // Halving visits 4, 2, 1 and ends at 0.
    for (int factor = variantFor(screenScale_); factor >= 1; factor /= 2) {
        fs::path file = variantPath(base, factor);
        if (auto it = cache_.find(file); it != cache_.end()) {
            // The cache holds weak references, so an entry whose bitmap has been released falls
            // through to the disk and is replaced.
            if (auto bm = it->second.lock()) return LoadedImage{bm, factor, file};
        }
        std::error_code ec;
        if (!fs::exists(file, ec)) continue;
        auto bm = decode(file);
        // A variant that exists but cannot be decoded does not end the search; the next smaller
        // one is tried.
        if (!bm) continue;
        cache_[file] = bm;
        return LoadedImage{bm, factor, file};
    }
    // insert() reports true only the first time a path is added, which limits the log to one line
    // per image.
    if (reportedMissing_.insert(base).second) log("Image not found: " + base.string());
    return std::nullopt;
}

}  // namespace engine
