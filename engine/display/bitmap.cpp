/*
 * Stores pixels with colour already multiplied by alpha, converting on the way in and out, and
 * takes a new version on each fill or markChanged() so that a stale copy can be told apart.
 */
#include "engine/display/bitmap.hpp"

#include <algorithm>
#include <atomic>

namespace engine {

namespace {
// One counter serves all bitmaps and first answers 1, so the initial backendVersion of 0 matches
// none.
uint64_t nextVersion() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}
}  // namespace

Bitmap::Bitmap(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * height_, 0u),
      version_(nextVersion()) {}

uint32_t Bitmap::pack(Color c) {
    uint32_t a = c.a;
    auto pm = [a](uint32_t v) { return (v * a + 127) / 255; };
    return (a << 24) | (pm(c.r) << 16) | (pm(c.g) << 8) | pm(c.b);
}

Color Bitmap::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return colors::transparent;
    uint32_t p = row(y)[x];
    uint32_t a = p >> 24;
    if (a == 0) return colors::transparent;
    // Rounding loses detail: 200 at alpha 128 is stored as 100 and comes back as 199. The cap
    // matters when a stored channel exceeds its alpha.
    auto un = [a](uint32_t v) { return static_cast<uint8_t>(std::min<uint32_t>(255, (v * 255 + a / 2) / a)); };
    return Color{un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF), static_cast<uint8_t>(a)};
}

void Bitmap::fill(Color c) {
    std::fill(pixels_.begin(), pixels_.end(), pack(c));
    opaque_ = c.a == 255 && !pixels_.empty();
    version_ = nextVersion();
}

void Bitmap::markChanged() {
    opaque_ = !pixels_.empty() &&
              std::all_of(pixels_.begin(), pixels_.end(), [](uint32_t p) { return (p >> 24) == 0xFF; });
    version_ = nextVersion();
}

}  // namespace engine
