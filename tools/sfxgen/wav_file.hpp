#pragma once
// 16-bit mono PCM WAV files at the game's rate, and the MP3 round trip through Debian's
// `lame` (run with an argument vector, never through a shell).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/sfxgen/dsp.hpp"

namespace sfxgen {

/// Rounds to 16-bit samples (full scale = 1.0), clamping anything beyond full scale.
std::vector<int16_t> quantise(const Buffer& buf);
/// Back to doubles (full scale = 1.0).
Buffer toBuffer(const std::vector<int16_t>& pcm);

/// Writes a canonical 44-byte-header WAV file. False when the file cannot be written.
bool writeWav(const std::filesystem::path& path, const std::vector<int16_t>& pcm);
/// Reads the samples of a 16-bit mono PCM WAV file; absent when it is not one.
std::optional<std::vector<int16_t>> readWav(const std::filesystem::path& path);

/// Runs `program` with `args` and waits for it. True when it ran and exited with 0.
bool run(const std::string& program, const std::vector<std::string>& args);

/// Encodes a WAV file to MP3: constant 64 kbit/s, mono, kept at our rate, no tags beyond
/// the encoder's own header (which carries the delay and padding, so decoders are
/// gapless and the count-up loop stays seamless).
bool encodeMp3(const std::string& lame, const std::filesystem::path& wav,
               const std::filesystem::path& mp3);
/// Decodes an MP3 file back to WAV with the same encoder's decoder (for checking peaks).
bool decodeMp3(const std::string& lame, const std::filesystem::path& mp3,
               const std::filesystem::path& wav);

/// The first line `lame --version` prints (the encoder build the MP3s are tied to).
std::string lameVersion(const std::string& lame);

}  // namespace sfxgen
