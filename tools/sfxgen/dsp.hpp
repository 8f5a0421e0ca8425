#pragma once
// Building blocks of the sound effects: a deterministic noise source, RBJ biquads,
// band-limited additive oscillators, envelopes and buffer arithmetic. Everything works on
// mono buffers of doubles at the game's output rate; times are in seconds unless a name
// says milliseconds.

#include <cstdint>
#include <functional>
#include <vector>

namespace sfxgen {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;
/// Partials above this frequency are left out, with a soft roll-off below it, so no
/// oscillator aliases and nothing pops in or out during a glide.
constexpr double kBandLimit = 9800.0;

using Buffer = std::vector<double>;

/// Number of samples in `seconds` (rounded to the nearest sample).
int samplesFor(double seconds);

/// splitmix64: the same seed gives the same numbers on every machine, unlike the
/// distributions of the standard library.
class Noise {
public:
    explicit Noise(uint64_t seed) : state_(seed) {}
    uint64_t next();
    /// Uniform on [0, 1).
    double uniform();
    /// Uniform on [lo, hi).
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    /// White noise sample on [-1, 1).
    double white() { return range(-1.0, 1.0); }

private:
    uint64_t state_;
};

/// A biquad section (transposed direct form II). The setters keep the filter state, so
/// a filter can be swept sample by sample.
class Biquad {
public:
    void setLowpass(double freq, double q);
    void setHighpass(double freq, double q);
    /// Band-pass with 0 dB gain at the centre.
    void setBandpass(double freq, double q);
    void setCoefficients(double b0, double b1, double b2, double a0, double a1, double a2);
    double process(double x);
    void reset() { z1_ = z2_ = 0.0; }

private:
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double z1_ = 0, z2_ = 0;
};

/// Weight of harmonic k (1-based) of a tone at `freq` Hz, `t` seconds into the tone.
using HarmonicWeight = std::function<double(int k, double freq, double t)>;
/// A value over time (seconds into the sound): a frequency, a gain, a brightness.
using Curve = std::function<double(double t)>;

namespace wave {
/// Classic waveforms as harmonic weights (amplitudes as in their Fourier series).
double saw(int k);
double square(int k);
double triangle(int k);
/// Rectangular pulse with duty cycle `duty` (0..1).
double pulse(int k, double duty);
}  // namespace wave

/// A band-limited additive tone of `seconds`: the phase follows `freq`, each harmonic gets
/// `weight`, the sum is multiplied by `gain`.
Buffer additive(double seconds, const Curve& freq, const HarmonicWeight& weight,
                const Curve& gain);

/// One partial of a struck object: frequency ratio, amplitude and decay time constant (s).
struct Partial {
    double ratio;
    double amp;
    double tau;
};
/// A struck tone (bell, chime, wood): decaying sines at `freq` times each ratio, with an
/// attack of `attack` seconds, faded out over its last 30 ms (less for short ones) so it
/// never stops with a click. Partials above the band limit are skipped.
Buffer struck(double seconds, double freq, const std::vector<Partial>& partials,
              double attack = 0.002);

/// `seconds` of white noise from `noise`, multiplied by `gain`.
Buffer noiseBurst(double seconds, Noise& noise, const Curve& gain);

/// Runs the filter `f` over the buffer in place.
void filter(Buffer& buf, Biquad f);

/// Adds `src` times `gain` into `dst` starting at `atSeconds`; `dst` grows when needed.
void mixInto(Buffer& dst, const Buffer& src, double atSeconds, double gain = 1.0);

/// Feedback echo: `taps` repeats every `delaySeconds`, each `feedback` times the last.
void echo(Buffer& buf, double delaySeconds, double feedback, int taps);

/// Soft saturation (tanh with a drive), for weight without hard clipping.
void saturate(Buffer& buf, double drive);

/// Raised-cosine fades over the first `inSeconds` and the last `outSeconds`.
void fadeEnds(Buffer& buf, double inSeconds, double outSeconds);

/// Cuts the tail once the signal stays below `floorDb` relative to its peak.
void trimTail(Buffer& buf, double floorDb);

/// Removes a constant offset and sub-audio drift (a 25 Hz high-pass).
void removeDc(Buffer& buf);

/// Exponential decay exp(-t / tau); 0 before t = 0.
double decay(double t, double tau);
/// Linear attack over `attack` seconds followed by an exponential decay.
double attackDecay(double t, double attack, double tau);
/// 0 before start, a raised-cosine rise to 1 over `rise`, held, and a raised-cosine fall
/// over `fall` that ends at `end`.
double gate(double t, double start, double rise, double end, double fall);
/// Equal-tempered frequency of a MIDI note number (69 = A4 = 440 Hz).
double noteHz(double midi);

}  // namespace sfxgen
