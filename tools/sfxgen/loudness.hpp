#pragma once
// Loudness and peak measurement for the mix: a K-weighted mean square as in ITU-R BS.1770
// (pre-filter shelf plus the revised low-frequency high-pass, computed for our sample
// rate), taken over sliding windows, and a true-peak estimate from 4x oversampling.

#include "tools/sfxgen/dsp.hpp"

namespace sfxgen {

struct Loudness {
    /// Loudest 3 s window (the whole sound when shorter), LUFS.
    double shortTerm;
    /// Loudest 400 ms window (the whole sound when shorter), LUFS.
    double momentary;
    /// Highest sample, dBFS.
    double samplePeak;
    /// Highest value between samples too (4x oversampled), dBTP.
    double truePeak;
};

/// Measures `buf` (full scale = 1.0). Silence measures as -120.
Loudness measure(const Buffer& buf);

/// Converts a linear amplitude to decibels (floored at -120).
double toDb(double linear);

}  // namespace sfxgen
