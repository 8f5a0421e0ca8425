#pragma once
// Profile pictures of the development network's people: a quillow drawn in the person's own
// colour, with a face that varies a little from person to person, at any size.

#include <cstdint>
#include <string>
#include <vector>

namespace devnet {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

/// The colour of a quillow colour name ("tangerine", "bubblegum", "sky", "lime", "lilac") or of
/// "#rrggbb"; false for anything else.
bool parseColour(const std::string& text, Rgb& out);

/// What makes one quillow look like itself.
struct AvatarLook {
    Rgb body;
    /// Any number: picks the quill count, the eyes and the smile.
    uint64_t seed = 0;
};

/// An RGB picture, rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

/// Draws `look` at `width` x `height` pixels (each 1..1024), the quillow centred in the
/// shorter side on a soft background of its colour.
Picture drawAvatar(const AvatarLook& look, int width, int height);

/// The picture as JPEG bytes (empty when the encoder fails).
std::string encodeJpeg(const Picture& picture, int quality = 90);
/// The picture as PNG bytes (empty when the encoder fails).
std::string encodePng(const Picture& picture);

}  // namespace devnet
