// Fuzz target of reading a sound's playing time from its own bytes (WAV chunks, MP3 frame
// headers, Xing/Info and encoder headers, ID3 tags): any bytes give a length that is not
// negative, or no length.

#include <cstddef>
#include <cstdint>

#include "engine/audio/sound_length.hpp"
#include "tools/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Run run;
    const std::optional<int64_t> length = engine::soundLengthMs(fuzz::textOf(data, size));
    run.check(!length || *length >= 0, "a length is never negative");
    return 0;
}
