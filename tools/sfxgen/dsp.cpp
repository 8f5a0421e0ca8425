/*
 * Turns formulas into sound: oscillators, struck partials and noise each fill a new buffer, which
 * the later functions filter, mix, echo, shape or trim in place. Times become sample counts
 * through one rounding function, so lengths and offsets agree. Tonal sources share one taper near
 * the band limit, and envelopes are plain functions of time evaluated once per sample. Filters and
 * noise sources carry state from call to call, so the order of calls affects the result.
 */
#include "tools/sfxgen/dsp.hpp"

#include <algorithm>
#include <cmath>

namespace sfxgen {

int samplesFor(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }

uint64_t Noise::next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, so the largest result is 1 - 2^-53 and
// 1.0 is never reached.
double Noise::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

void Biquad::setCoefficients(double b0, double b1, double b2, double a0, double a1, double a2) {
    b0_ = b0 / a0;
    b1_ = b1 / a0;
    b2_ = b2 / a0;
    a1_ = a1 / a0;
    a2_ = a2 / a0;
}

void Biquad::setLowpass(double freq, double q) {
    const double w = 2.0 * kPi * freq / kRate;
    const double alpha = std::sin(w) / (2.0 * q), c = std::cos(w);
    setCoefficients((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::setHighpass(double freq, double q) {
    const double w = 2.0 * kPi * freq / kRate;
    const double alpha = std::sin(w) / (2.0 * q), c = std::cos(w);
    setCoefficients((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::setBandpass(double freq, double q) {
    const double w = 2.0 * kPi * freq / kRate;
    const double alpha = std::sin(w) / (2.0 * q), c = std::cos(w);
    setCoefficients(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

double Biquad::process(double x) {
    const double y = b0_ * x + z1_;
    // Needs the new y but the old z2_, so the output comes first and z2_ is updated last.
    z1_ = b1_ * x - a1_ * y + z2_;
    z2_ = b2_ * x - a2_ * y;
    return y;
}

namespace wave {
double saw(int k) { return 1.0 / k; }
double square(int k) { return (k % 2 == 1) ? 1.0 / k : 0.0; }
// Odd harmonics alternate in sign: k = 1, 3, 5 give 1, -1/9, 1/25.
double triangle(int k) {
    if (k % 2 == 0) return 0.0;
    const double s = ((k / 2) % 2 == 0) ? 1.0 : -1.0;
    return s / (static_cast<double>(k) * k);
}
double pulse(int k, double duty) { return std::sin(kPi * k * duty) / k; }
}  // namespace wave

namespace {
// 1 well below the band limit, a cosine taper to 0 at it.
double bandTaper(double freq) {
    // The taper starts at 7840 Hz, and halfway to the limit, at 8820 Hz, a partial keeps half its
    // amplitude.
    const double start = 0.8 * kBandLimit;
    if (freq <= start) return 1.0;
    if (freq >= kBandLimit) return 0.0;
    return 0.5 + 0.5 * std::cos(kPi * (freq - start) / (kBandLimit - start));
}
}  // namespace

Buffer additive(double seconds, const Curve& freq, const HarmonicWeight& weight,
                const Curve& gain) {
    const int n = samplesFor(seconds);
    Buffer out(static_cast<size_t>(n), 0.0);
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double f = freq(t);
        const double g = gain(t);
        // The test on f also guards the loop below: at zero or a negative frequency k * f would
        // never reach the band limit.
        if (g != 0.0 && f > 0.0) {
            // sin(k*phase) by the Chebyshev recurrence: one sin and one cos per sample.
            const double c2 = 2.0 * std::cos(phase);
            double prev = 0.0, cur = std::sin(phase), sum = 0.0;
            // At 440 Hz this runs for 22 harmonics, the last at 9680 Hz.
            for (int k = 1; k * f < kBandLimit; ++k) {
                sum += weight(k, f, t) * bandTaper(k * f) * cur;
                const double next = c2 * cur - prev;
                prev = cur;
                cur = next;
            }
            out[static_cast<size_t>(i)] = g * sum;
        }
        // The phase advances through silent samples too, and adding up steps rather than computing
        // f * t keeps the wave continuous while the frequency glides.
        phase += 2.0 * kPi * f / kRate;
        // Dropping a whole turn leaves sin(k * phase) unchanged because k is an integer.
        if (phase > 2.0 * kPi) phase -= 2.0 * kPi;
    }
    return out;
}

// Each partial starts at phase zero and is summed independently. The closing fade is 30 ms from
// 0.15 s upwards; a 0.06 s strike gets 12 ms.
Buffer struck(double seconds, double freq, const std::vector<Partial>& partials, double attack) {
    const int n = samplesFor(seconds);
    Buffer out(static_cast<size_t>(n), 0.0);
    for (const Partial& p : partials) {
        const double f = freq * p.ratio;
        const double taper = bandTaper(f);
        if (taper <= 0.0) continue;
        const double w = 2.0 * kPi * f / kRate;
        for (int i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / kRate;
            out[static_cast<size_t>(i)] +=
                p.amp * taper * attackDecay(t, attack, p.tau) * std::sin(w * i);
        }
    }
    // A strike cut off while it still rings would click where it stops, even under later
    // notes: it always ends on a short fade.
    fadeEnds(out, 0.0, std::min(0.03, 0.2 * seconds));
    return out;
}

Buffer noiseBurst(double seconds, Noise& noise, const Curve& gain) {
    const int n = samplesFor(seconds);
    Buffer out(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        out[static_cast<size_t>(i)] = noise.white() * gain(static_cast<double>(i) / kRate);
    }
    return out;
}

// The filter is a copy, so the caller's keeps its state and can be run over another buffer from
// the same start.
void filter(Buffer& buf, Biquad f) {
    for (double& s : buf) s = f.process(s);
}

void mixInto(Buffer& dst, const Buffer& src, double atSeconds, double gain) {
    // A negative start is moved to zero, so the source is shifted and not cut.
    const size_t at = static_cast<size_t>(std::max(0, samplesFor(atSeconds)));
    if (dst.size() < at + src.size()) dst.resize(at + src.size(), 0.0);
    for (size_t i = 0; i < src.size(); ++i) dst[at + i] += gain * src[i];
}

void echo(Buffer& buf, double delaySeconds, double feedback, int taps) {
    // Repeats are taken from this copy, since mixInto changes and may resize buf while reading its
    // source. With feedback 0.28, two taps have gains 0.28 and 0.0784.
    const Buffer dry = buf;
    double g = 1.0;
    for (int tap = 1; tap <= taps; ++tap) {
        g *= feedback;
        mixInto(buf, dry, delaySeconds * tap, g);
    }
}

void saturate(Buffer& buf, double drive) {
    // Dividing by this maps an input of 1.0 back to 1.0, while quiet samples are raised: about
    // 1.66 times at drive 1.5. The drive must not be zero.
    const double norm = std::tanh(drive);
    for (double& s : buf) s = std::tanh(drive * s) / norm;
}

void fadeEnds(Buffer& buf, double inSeconds, double outSeconds) {
    const size_t n = buf.size();
    const size_t fin = std::min(n, static_cast<size_t>(samplesFor(inSeconds)));
    const size_t fout = std::min(n, static_cast<size_t>(samplesFor(outSeconds)));
    for (size_t i = 0; i < fin; ++i) {
        buf[i] *= 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / static_cast<double>(fin));
    }
    for (size_t i = 0; i < fout; ++i) {
        // The last sample lands exactly on zero.
        const double x = static_cast<double>(i) / static_cast<double>(fout > 1 ? fout - 1 : 1);
        buf[n - 1 - i] *= 0.5 - 0.5 * std::cos(kPi * x);
    }
}

void trimTail(Buffer& buf, double floorDb) {
    double peak = 0.0;
    for (double s : buf) peak = std::max(peak, std::abs(s));
    // Converts decibels to an amplitude ratio: -60 gives a thousandth of the peak. In an all-zero
    // buffer the limit is 0 and nothing is cut.
    const double limit = peak * std::pow(10.0, floorDb / 20.0);
    size_t last = buf.size();
    while (last > 0 && std::abs(buf[last - 1]) < limit) --last;
    buf.resize(last);
}

void removeDc(Buffer& buf) {
    Biquad hp;
    hp.setHighpass(25.0, 0.7071);
    filter(buf, hp);
}

double decay(double t, double tau) { return t < 0.0 ? 0.0 : std::exp(-t / tau); }

// With a zero attack the ramp is skipped, so nothing divides by zero and the envelope starts at 1.
double attackDecay(double t, double attack, double tau) {
    if (t < 0.0) return 0.0;
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / tau);
}

// Rise and fall multiply, so if they overlap the gate stays below 1. A zero rise or fall gives a
// hard edge without dividing by zero.
double gate(double t, double start, double rise, double end, double fall) {
    if (t < start || t >= end) return 0.0;
    double g = 1.0;
    if (t < start + rise) g *= 0.5 - 0.5 * std::cos(kPi * (t - start) / rise);
    if (t > end - fall) g *= 0.5 - 0.5 * std::cos(kPi * (end - t) / fall);
    return g;
}

double noteHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

}  // namespace sfxgen
