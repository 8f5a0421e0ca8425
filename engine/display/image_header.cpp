#include "engine/display/image_header.hpp"

namespace engine {

namespace {

uint32_t bigEndian(std::string_view b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    return v;
}

std::optional<ImageHeader> png(std::string_view b) {
    constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    // Signature, then the first chunk, which must be IHDR: length, type, width, height.
    if (b.size() < 24 || b.substr(0, 8) != kSignature || b.substr(12, 4) != "IHDR") return std::nullopt;
    const uint32_t w = bigEndian(b, 16, 4), h = bigEndian(b, 20, 4);
    // The format allows sides up to 2^31 - 1.
    if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) return std::nullopt;
    return ImageHeader{ImageHeader::Format::png, static_cast<int>(w), static_cast<int>(h)};
}

std::optional<ImageHeader> jpeg(std::string_view b) {
    if (b.size() < 4 || static_cast<unsigned char>(b[0]) != 0xFF || static_cast<unsigned char>(b[1]) != 0xD8)
        return std::nullopt;
    size_t at = 2;
    for (;;) {
        // A marker: one or more 0xFF, then its code.
        if (at >= b.size() || static_cast<unsigned char>(b[at]) != 0xFF) return std::nullopt;
        while (at < b.size() && static_cast<unsigned char>(b[at]) == 0xFF) ++at;
        if (at >= b.size()) return std::nullopt;
        const unsigned code = static_cast<unsigned char>(b[at++]);
        // Markers without a length: restarts, TEM.
        if ((code >= 0xD0 && code <= 0xD7) || code == 0x01) continue;
        // The image data begins (or ends) before any frame header: not a picture we know.
        if (code == 0xDA || code == 0xD9) return std::nullopt;
        if (at + 2 > b.size()) return std::nullopt;
        const uint32_t length = bigEndian(b, at, 2);
        if (length < 2) return std::nullopt;
        // Frame headers: SOF0..SOF15 but DHT (C4), JPG (C8) and DAC (CC). Only the kinds the
        // decoder takes pass: baseline, extended, progressive, and their arithmetic-coded forms
        // (C0, C1, C2, C9, CA). Lossless and hierarchical frames are refused here; the decoder
        // also leaks a little on each of them.
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
            if (code != 0xC0 && code != 0xC1 && code != 0xC2 && code != 0xC9 && code != 0xCA) return std::nullopt;
            // The whole header must be there and hold itself together: 8-bit (or 12-bit)
            // samples, one to four components of three bytes each.
            if (length < 8 || at + length > b.size()) return std::nullopt;
            const unsigned precision = static_cast<unsigned char>(b[at + 2]);
            const unsigned components = static_cast<unsigned char>(b[at + 7]);
            if ((precision != 8 && precision != 12) || components < 1 || components > 4 ||
                length != 8 + 3 * components) {
                return std::nullopt;
            }
            const uint32_t h = bigEndian(b, at + 3, 2), w = bigEndian(b, at + 5, 2);
            // A height of 0 means "given later" (DNL), which the decoder does not take either.
            if (w == 0 || h == 0) return std::nullopt;
            return ImageHeader{ImageHeader::Format::jpeg, static_cast<int>(w), static_cast<int>(h)};
        }
        at += length;
    }
}

}  // namespace

std::optional<ImageHeader> readImageHeader(std::string_view bytes) {
    if (auto h = png(bytes)) return h;
    return jpeg(bytes);
}

}  // namespace engine
