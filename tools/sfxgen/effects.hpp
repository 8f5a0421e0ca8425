#pragma once
// The game's sound effects: one recipe per file the game loads from assets/sounds/.

#include <functional>
#include <string>
#include <vector>

#include "tools/sfxgen/dsp.hpp"

namespace sfxgen {

struct Effect {
    /// The exact file name the game loads; ".wav" names are written as WAV, ".mp3" as MP3.
    std::string file;
    /// Loudness relative to the common mix level, in dB (0 for all but the graded ticks).
    double levelDb = 0.0;
    /// A seamless loop: rendered as a whole number of periods that starts and ends on zero,
    /// so it is neither trimmed nor faded.
    bool loop = false;
    std::function<Buffer()> render;
};

/// Every effect, in the order of the game's sound table, then the notification chime.
std::vector<Effect> effects();

/// Samples in one period of the count-up loop and the number of periods in the file.
constexpr int kCountLoopPeriod = 1225;  // 18 ticks a second
constexpr int kCountLoopPeriods = 36;   // 2 s

}  // namespace sfxgen
