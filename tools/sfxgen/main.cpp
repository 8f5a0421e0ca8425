// sfxgen: synthesises every sound effect of the game into assets/sounds/ (or --out DIR),
// mixes them to one loudness and prints what it measured.
//
//   sfxgen --out DIR [--lame PROGRAM] [--only FILE]
//
// WAV files are written directly; MP3 files go through `lame`. The same build of this tool
// writes the same WAV bytes on every run, and the same MP3 bytes with the same lame.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "engine/core/log.hpp"
#include "tools/sfxgen/effects.hpp"
#include "tools/sfxgen/loudness.hpp"
#include "tools/sfxgen/wav_file.hpp"

namespace fs = std::filesystem;
using namespace sfxgen;

namespace {

// One loudness for every effect, taken over its loudest 400 ms (the whole effect when it
// is shorter): a one-shot is heard by its onset, so a long ringing tail must not buy a
// louder strike. The 3 s (short-term) figure is printed beside it.
constexpr double kTargetLufs = -16.0;
// Peak ceilings: the PCM we write, and what the MP3 decodes to (MP3 coding adds a little
// overshoot, so the PCM keeps a margin below the -1 dBFS the mix promises).
constexpr double kPcmCeilingDb = -1.5;
constexpr double kMp3CeilingDb = -1.2;

std::string format(const char* fmt, auto... args) {
    char line[512];
    std::snprintf(line, sizeof line, fmt, args...);
    return line;
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void scale(Buffer& buf, double db) {
    const double g = std::pow(10.0, db / 20.0);
    for (double& s : buf) s *= g;
}

double peakDb(const std::vector<int16_t>& pcm) {
    int peak = 0;
    for (int16_t s : pcm) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return toDb(peak / 32767.0);
}

struct Args {
    fs::path out;
    std::string lame = "lame";
    std::string only;
};

std::optional<Args> parseArgs(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 < argc && arg == "--out") {
            a.out = argv[++i];
        } else if (i + 1 < argc && arg == "--lame") {
            a.lame = argv[++i];
        } else if (i + 1 < argc && arg == "--only") {
            a.only = argv[++i];
        } else {
            return std::nullopt;
        }
    }
    if (a.out.empty()) return std::nullopt;
    return a;
}

// Shapes, levels and writes one effect; answers false when a file could not be written.
bool produce(const Effect& effect, const Args& args, const fs::path& scratch) {
    Buffer buf = effect.render();
    if (!effect.loop) {
        removeDc(buf);
        trimTail(buf, -60.0);
        const double seconds = static_cast<double>(buf.size()) / kRate;
        fadeEnds(buf, 0.002, std::min(0.03, 0.15 * seconds));
    }

    // Level to the target, then back off if the peaks would go over the ceiling.
    const double target = kTargetLufs + effect.levelDb;
    scale(buf, target - measure(buf).momentary);
    const Loudness levelled = measure(buf);
    if (levelled.truePeak > kPcmCeilingDb) scale(buf, kPcmCeilingDb - levelled.truePeak);

    std::vector<int16_t> pcm = quantise(buf);
    const Loudness m = measure(toBuffer(pcm));
    if (effect.loop && (pcm.front() != 0 || pcm.back() != 0)) {
        engine::log(format("%s: the loop does not start and end on zero", effect.file.c_str()));
        return false;
    }

    const fs::path temp = args.out / ("." + effect.file + ".tmp");
    double decodedPeak = m.samplePeak;
    if (endsWith(effect.file, ".wav")) {
        if (!writeWav(temp, pcm)) return false;
    } else {
        // Encode; if the decoded peaks overshoot the ceiling, lower the level and again.
        const fs::path wav = scratch / "in.wav", back = scratch / "back.wav";
        for (int attempt = 0;; ++attempt) {
            if (!writeWav(wav, pcm) || !encodeMp3(args.lame, wav, temp) ||
                !decodeMp3(args.lame, temp, back)) {
                engine::log(format("%s: encoding with %s failed", effect.file.c_str(),
                                   args.lame.c_str()));
                return false;
            }
            const auto decoded = readWav(back);
            if (!decoded) return false;
            decodedPeak = peakDb(*decoded);
            if (decodedPeak <= kMp3CeilingDb || attempt == 4) break;
            Buffer lower = toBuffer(pcm);
            scale(lower, kMp3CeilingDb - decodedPeak - 0.1);
            pcm = quantise(lower);
        }
    }
    std::error_code ec;
    fs::rename(temp, args.out / effect.file, ec);
    if (ec) return false;

    const Loudness result = measure(toBuffer(pcm));
    engine::log(format("%-34s %5.0f ms  loudness %6.1f LUFS (400 ms)  %6.1f LUFS (3 s)  "
                       "peak %5.1f dBTP, decoded %5.1f dBFS",
                       effect.file.c_str(), 1000.0 * static_cast<double>(pcm.size()) / kRate,
                       result.momentary, result.shortTerm, result.truePeak, decodedPeak));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const auto args = parseArgs(argc, argv);
    if (!args) {
        engine::log("usage: sfxgen --out DIR [--lame PROGRAM] [--only FILE]");
        return 2;
    }
    std::error_code ec;
    fs::create_directories(args->out, ec);
    std::string scratchTemplate = (fs::temp_directory_path() / "sfxgen.XXXXXX").string();
    if (mkdtemp(scratchTemplate.data()) == nullptr) {
        engine::log("sfxgen: cannot make a scratch directory");
        return 1;
    }
    const fs::path scratch = scratchTemplate;
    engine::log(format("sfxgen: %d Hz mono, target %.0f LUFS over the loudest 400 ms, peaks under %.1f dBFS; "
                       "encoder: %s",
                       kRate, kTargetLufs, kMp3CeilingDb, lameVersion(args->lame).c_str()));
    int failures = 0;
    for (const Effect& e : effects()) {
        if (!args->only.empty() && e.file != args->only) continue;
        if (!produce(e, *args, scratch)) {
            engine::log(format("sfxgen: could not write %s", e.file.c_str()));
            ++failures;
        }
    }
    fs::remove_all(scratch, ec);
    return failures == 0 ? 0 : 1;
}
