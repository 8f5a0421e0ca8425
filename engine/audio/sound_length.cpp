/*
 * Works out playing time from a file's structure, without decoding audio. soundLengthMs() tries
 * the WAV chunk walk first and, unless the bytes start with RIFF, falls back to MP3. There
 * frameAt() validates each candidate header, a Xing/Info header supplies the total when present,
 * and otherwise the frames are added up one by one. The readers check the remaining size before
 * touching bytes, and fractions of a millisecond are dropped.
 */
#include "engine/audio/sound_length.hpp"

#include <cstring>

namespace engine {
namespace {

// Building the value from shifts makes it independent of host byte order and alignment. The top
// byte is widened to unsigned first, since 128 or more shifted by 24 does not fit a signed int.
uint32_t le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t be32(const unsigned char* p) { return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

std::optional<int64_t> wavLength(const unsigned char* d, size_t size) {
    if (size < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0) return std::nullopt;
    uint32_t rate = 0, byteRate = 0, blockAlign = 0, format = 0;
    uint64_t dataBytes = 0, factFrames = 0;
    bool haveFmt = false, haveData = false, haveFact = false;
    size_t pos = 12;
    while (pos + 8 <= size) {
        const unsigned char* chunk = d + pos;
        uint64_t length = le32(chunk + 4);
        size_t body = pos + 8;
        // The loop condition guarantees body <= size, so this cannot wrap.
        uint64_t available = size - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 16 && available >= 16) {
            format = le16(d + body);
            rate = le32(d + body + 4);
            byteRate = le32(d + body + 8);
            blockAlign = le16(d + body + 12);
            haveFmt = true;
        } else if (std::memcmp(chunk, "fact", 4) == 0 && length >= 4 && available >= 4) {
            factFrames = le32(d + body);
            haveFact = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // A streamed file may announce more (or 0xFFFFFFFF) bytes than it holds.
            dataBytes = length < available ? length : available;
            haveData = true;
        }
        // Odd-sized chunks are followed by a pad byte: a 5-byte body at 20 puts the next chunk at
        // 26. The 64-bit sum keeps a huge announced length from wrapping and moving pos backwards.
        uint64_t next = body + length + (length & 1);
        if (next > size) break;
        pos = static_cast<size_t>(next);
    }
    if (!haveFmt || !haveData || rate == 0) return std::nullopt;
    constexpr uint32_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;
    bool plain = format == kPcm || format == kFloat || format == kExtensible;
    // Here one block is one sample frame, so the data size decides even if a fact chunk exists:
    // 176400 bytes at blockAlign 4 are 44100 frames, or 1000 ms at 44100 Hz.
    if (plain && blockAlign > 0) return static_cast<int64_t>(dataBytes / blockAlign * 1000 / rate);
    // In other formats a block may hold many samples, so the fact chunk's frame count is preferred
    // and the byte rate is the last resort.
    if (haveFact) return static_cast<int64_t>(factFrames * 1000 / rate);
    if (byteRate > 0) return static_cast<int64_t>(dataBytes * 1000 / byteRate);
    return std::nullopt;
}

struct FrameHeader {
    int version = 0;  // 1 = MPEG-1, 2 = MPEG-2, 25 = MPEG-2.5
    int layer = 0;
    int sampleRate = 0;
    int samples = 0;  // per frame
    size_t length = 0;
    bool mono = false;
};

std::optional<FrameHeader> frameAt(const unsigned char* p, size_t left) {
    if (left < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
    int versionBits = (p[1] >> 3) & 3, layerBits = (p[1] >> 1) & 3;
    int bitrateIndex = p[2] >> 4, rateIndex = (p[2] >> 2) & 3, padding = (p[2] >> 1) & 1;
    // Rejects the reserved version, layer and rate codes and bitrate index 15, which keeps the
    // table lookups in range. Index 0 means free format, where the header does not give the frame
    // length.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    FrameHeader h;
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h.layer = 4 - layerBits;
    static const int kRates[3] = {44100, 48000, 32000};
    // MPEG-2 halves the MPEG-1 rates and MPEG-2.5 quarters them: 44100 becomes 22050 or 11025.
    h.sampleRate = kRates[rateIndex] / (h.version == 1 ? 1 : h.version == 2 ? 2 : 4);
    static const int kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    int bitrate = kBitrates[h.version == 1 ? 0 : 1][h.layer - 1][bitrateIndex] * 1000;
    if (h.layer == 1) {
        h.samples = 384;
        h.length = static_cast<size_t>((12 * bitrate / h.sampleRate + padding) * 4);
    } else {
        h.samples = (h.layer == 3 && h.version != 1) ? 576 : 1152;
        int factor = h.samples / 8;  // 144 for 1152 samples, 72 for 576
        // For MPEG-1 Layer III at 128 kbit/s and 44100 Hz this is 144 * 128000 / 44100 = 417
        // bytes, or 418 with padding.
        h.length = static_cast<size_t>(factor * bitrate / h.sampleRate + padding);
    }
    h.mono = (p[3] >> 6) == 3;
    if (h.length < 4) return std::nullopt;
    return h;
}

// The frame count (and encoder delay and padding, in samples) from a Xing/Info header.
struct XingInfo {
    uint64_t frames = 0;
    int trimmed = 0;
};

std::optional<XingInfo> xingIn(const unsigned char* frame, const FrameHeader& h, size_t left) {
    // The tag follows the 4-byte frame header and the side information, whose size depends on
    // version and mono; in an MPEG-1 stereo frame it starts at byte 36.
    size_t side = h.version == 1 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17);
    size_t at = 4 + side;
    if (h.layer != 3 || at + 8 > left || at + 8 > h.length) return std::nullopt;
    const unsigned char* x = frame + at;
    if (std::memcmp(x, "Xing", 4) != 0 && std::memcmp(x, "Info", 4) != 0) return std::nullopt;
    uint32_t flags = be32(x + 4);
    size_t pos = 8;
    XingInfo info;
    // Without a frame count the header is no help here, and returning nothing makes mp3Length()
    // count frames itself.
    if (!(flags & 1) || at + pos + 4 > left) return std::nullopt;
    info.frames = be32(x + pos);
    pos += 4;
    // The optional fields come in flag order and are only stepped over; with all four flags set,
    // pos ends at 120.
    if (flags & 2) pos += 4;
    if (flags & 4) pos += 100;
    if (flags & 8) pos += 4;
    // The encoder's extension: 9 bytes of version, then 12 more bytes, then delay/padding.
    if (at + pos + 24 <= left && std::memcmp(x + pos, "LAME", 4) == 0) {
        const unsigned char* dp = x + pos + 21;
        // Two 12-bit values share three bytes: 0x24 0x04 0x50 gives a delay of 0x240 = 576 and a
        // padding of 0x450 = 1104.
        int delay = (dp[0] << 4) | (dp[1] >> 4);
        int padding = ((dp[1] & 0x0F) << 8) | dp[2];
        info.trimmed = delay + padding;
    }
    return info;
}

std::optional<int64_t> mp3Length(const unsigned char* d, size_t size) {
    size_t pos = 0;
    // Skip ID3v2 tags (there may be more than one).
    while (pos + 10 <= size && std::memcmp(d + pos, "ID3", 3) == 0) {
        const unsigned char* t = d + pos;
        if ((t[6] | t[7] | t[8] | t[9]) & 0x80) return std::nullopt;
        // The size holds seven bits per byte, so 0 0 2 1 means 2 * 128 + 1 = 257; a set high bit
        // was refused above. It excludes the 10-byte header and the optional 10-byte footer.
        size_t tagSize = (static_cast<size_t>(t[6]) << 21) | (t[7] << 14) | (t[8] << 7) | t[9];
        pos += 10 + tagSize + ((t[5] & 0x10) ? 10 : 0);
    }
    // Find the first frame whose successor also starts where it should (or that ends the
    // file), so stray bytes that look like a sync word are not taken for audio.
    std::optional<FrameHeader> first;
    // The loop ends either by break, with pos at the accepted frame, or with first empty after at
    // most 65536 start positions.
    for (size_t limit = pos + 65536; pos + 4 <= size && pos < limit; ++pos) {
        first = frameAt(d + pos, size - pos);
        if (!first) continue;
        size_t next = pos + first->length;
        if (next >= size || frameAt(d + next, size - next)) break;
        first.reset();
    }
    if (!first) return std::nullopt;
    int rate = first->sampleRate;
    if (auto xing = xingIn(d + pos, *first, size - pos)) {
        // 100 frames of 1152 samples with 1680 trimmed leave 113520 samples, 2574 ms at 44100 Hz.
        // Trimming more than there is yields 0.
        int64_t samples = static_cast<int64_t>(xing->frames) * first->samples - xing->trimmed;
        return samples > 0 ? samples * 1000 / rate : 0;
    }
    int64_t samples = 0;
    while (pos + 4 <= size) {
        std::optional<FrameHeader> h = frameAt(d + pos, size - pos);
        if (!h || h->sampleRate != rate) break;  // trailing tag or junk
        samples += h->samples;
        pos += h->length;
    }
    return samples * 1000 / rate;
}

}  // namespace

std::optional<int64_t> soundLengthMs(std::string_view bytes) {
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
    if (auto wav = wavLength(d, bytes.size())) return wav;
    // A RIFF file that could not be measured is not retried as MP3, where sync-like bytes in its
    // data could produce a false length.
    if (bytes.size() >= 4 && std::memcmp(d, "RIFF", 4) == 0) return std::nullopt;
    return mp3Length(d, bytes.size());
}

}  // namespace engine
