#pragma once
// How long a sound file plays, read from its own bytes (no audio device needed).

#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

/// The playing time of a WAV (PCM or any format with a fact chunk) or MP3 file's contents in
/// milliseconds; nothing when the bytes are neither. Any bytes are safe to pass.
std::optional<int64_t> soundLengthMs(std::string_view bytes);

}  // namespace engine
