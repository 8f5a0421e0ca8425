#include "tools/sfxgen/loudness.hpp"

#include <algorithm>
#include <cmath>

namespace sfxgen {
namespace {

// The two stages of the K-weighting filter, derived for any sample rate from the analogue
// prototypes of the 48 kHz coefficients.
Buffer kWeighted(const Buffer& in) {
    Biquad shelf, highpass;
    {
        const double gainDb = 3.999843853973347, f0 = 1681.974450955533, q = 0.7071752369554196;
        const double k = std::tan(kPi * f0 / kRate);
        const double vh = std::pow(10.0, gainDb / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        shelf.setCoefficients(vh + vb * k / q + k * k, 2.0 * (k * k - vh), vh - vb * k / q + k * k,
                              1.0 + k / q + k * k, 2.0 * (k * k - 1.0), 1.0 - k / q + k * k);
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan(kPi * f0 / kRate);
        const double a0 = 1.0 + k / q + k * k;
        // The high-pass keeps unity numerator taps; only the poles move with the rate.
        highpass.setCoefficients(a0, -2.0 * a0, a0, a0, 2.0 * (k * k - 1.0), 1.0 - k / q + k * k);
    }
    Buffer out(in.size());
    for (size_t i = 0; i < in.size(); ++i) out[i] = highpass.process(shelf.process(in[i]));
    return out;
}

// Loudest mean square over windows of `seconds`, hopping 10 ms; the whole buffer when it
// is shorter than one window.
double loudestWindow(const Buffer& weighted, double seconds) {
    const size_t n = weighted.size();
    if (n == 0) return 0.0;
    const size_t win = std::min(n, static_cast<size_t>(samplesFor(seconds)));
    const size_t hop = static_cast<size_t>(samplesFor(0.010));
    std::vector<double> prefix(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + weighted[i] * weighted[i];
    double best = 0.0;
    for (size_t start = 0;; start += hop) {
        const size_t end = std::min(n, start + win);
        best = std::max(best, (prefix[end] - prefix[end - win]) / static_cast<double>(win));
        if (end == n) break;
    }
    return best;
}

double lufs(double meanSquare) {
    return meanSquare <= 1e-12 ? -120.0 : -0.691 + 10.0 * std::log10(meanSquare);
}

// Peak of the signal reconstructed at 4x the rate with a Hann-windowed sinc.
double oversampledPeak(const Buffer& in) {
    constexpr int kFactor = 4, kHalf = 16;
    double peak = 0.0;
    for (double s : in) peak = std::max(peak, std::abs(s));
    const long n = static_cast<long>(in.size());
    for (long i = 0; i < n; ++i) {
        for (int phase = 1; phase < kFactor; ++phase) {
            const double frac = static_cast<double>(phase) / kFactor;
            double acc = 0.0;
            for (int j = -kHalf + 1; j <= kHalf; ++j) {
                const long idx = i + j;
                if (idx < 0 || idx >= n) continue;
                const double x = j - frac;
                const double sinc = std::sin(kPi * x) / (kPi * x);
                const double window = 0.5 + 0.5 * std::cos(kPi * x / kHalf);
                acc += in[static_cast<size_t>(idx)] * sinc * window;
            }
            peak = std::max(peak, std::abs(acc));
        }
    }
    return peak;
}

}  // namespace

double toDb(double linear) { return linear <= 1e-6 ? -120.0 : 20.0 * std::log10(linear); }

Loudness measure(const Buffer& buf) {
    const Buffer weighted = kWeighted(buf);
    double peak = 0.0;
    for (double s : buf) peak = std::max(peak, std::abs(s));
    return Loudness{
        .shortTerm = lufs(loudestWindow(weighted, 3.0)),
        .momentary = lufs(loudestWindow(weighted, 0.4)),
        .samplePeak = toDb(peak),
        .truePeak = toDb(oversampledPeak(buf)),
    };
}

}  // namespace sfxgen
