#include "engine/audio/sound_length.hpp"

namespace engine {

std::optional<int64_t> soundLengthMs(std::string_view) { return std::nullopt; }

}  // namespace engine
