#pragma once
// Writes small PCM WAV files for the audio tests.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace audio_test {

inline void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

/// A WAV file's bytes: `ms` milliseconds of a quiet tone. `extraChunk` adds an odd-sized
/// chunk before the data; `announcedData` overrides the data chunk's stated size.
inline std::string wavBytes(int ms, int rate = 22050, int channels = 1, int bits = 16, bool extraChunk = false,
                            uint32_t announcedData = 0) {
    uint32_t frames = static_cast<uint32_t>(static_cast<int64_t>(rate) * ms / 1000);
    uint16_t block = static_cast<uint16_t>(channels * bits / 8);
    std::string data;
    for (uint32_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            int v = (f / 20) % 2 ? 800 : -800;
            if (bits == 16)
                put16(data, static_cast<uint16_t>(static_cast<int16_t>(v)));
            else
                data += static_cast<char>(128 + v / 256);
        }
    std::string body = "WAVE";
    body += "fmt ";
    put32(body, 16);
    put16(body, 1);
    put16(body, static_cast<uint16_t>(channels));
    put32(body, static_cast<uint32_t>(rate));
    put32(body, static_cast<uint32_t>(rate) * block);
    put16(body, block);
    put16(body, static_cast<uint16_t>(bits));
    if (extraChunk) {
        body += "LIST";
        put32(body, 3);
        body += "abc";
        body += '\0';  // pad byte of an odd-sized chunk
    }
    body += "data";
    put32(body, announcedData ? announcedData : static_cast<uint32_t>(data.size()));
    body += data;
    std::string out = "RIFF";
    put32(out, static_cast<uint32_t>(body.size()));
    return out + body;
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace audio_test
