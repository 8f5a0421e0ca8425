#include "tools/sfxgen/effects.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace sfxgen {
namespace {

Curve constant(double v) {
    return [v](double) { return v; };
}

// Magnitude of a resonant second-order low-pass at `freq` for cut-off `cutoff`: the "wah"
// of the trombone and the brightness of the brass.
double resonantLowpass(double freq, double cutoff, double q) {
    const double r = freq / cutoff;
    return 1.0 / std::sqrt((1.0 - r * r) * (1.0 - r * r) + (r / q) * (r / q));
}

// A vowel-like formant bump for the crowd's voices.
double formant(double freq, double centre, double width) {
    const double x = (freq - centre) / width;
    return std::exp(-x * x);
}

double smoothstep(double x) {
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

// A brass note: a sawtooth whose brightness opens quickly at the attack (the "blat" of a
// trumpet), with vibrato creeping in on long notes.
Buffer brass(double midi, double seconds, double vibratoFrom = 1e9, double release = 0.05) {
    const double f0 = noteHz(midi);
    auto freq = [f0, vibratoFrom](double t) {
        const double depth = 0.18 * smoothstep((t - vibratoFrom) / 0.25);
        // A slight scoop up into the note, then vibrato.
        const double cents = -30.0 * decay(t, 0.018) + 100.0 * depth * std::sin(2 * kPi * 5.6 * t);
        return f0 * std::pow(2.0, cents / 1200.0);
    };
    auto weight = [](int k, double f, double t) {
        const double cutoff = 700.0 + 2300.0 * smoothstep(t / 0.045);
        return wave::saw(k) * resonantLowpass(k * f, cutoff, 1.1);
    };
    auto gain = [seconds, release](double t) { return gate(t, 0.0, 0.012, seconds, release); };
    return additive(seconds, freq, weight, gain);
}

// ---- the effects -------------------------------------------------------------------------

// A rounded two-note blip, rising a fourth: the coin of a correct refusal.
Buffer coin() {
    auto weight = [](int k, double, double t) {
        switch (k) {
            case 1: return 1.0;
            case 2: return 0.35 * decay(t, 0.05);
            case 3: return 0.18 * decay(t, 0.03);
            case 4: return 0.08 * decay(t, 0.02);
            default: return 0.0;
        }
    };
    Buffer out;
    mixInto(out, additive(0.09, constant(noteHz(83)), weight,
                          [](double t) { return gate(t, 0.0, 0.002, 0.09, 0.015); }),
            0.0, 0.8);
    mixInto(out, additive(0.45, constant(noteHz(88)), weight,
                          [](double t) { return attackDecay(t, 0.002, 0.11); }),
            0.075);
    return out;
}

// A short low buzz: two sawtooths a semitone apart, dull and pulsing, sagging in pitch.
Buffer wrong() {
    Buffer out;
    for (double detune : {1.0, 1.0595}) {
        auto freq = [detune](double t) { return 110.0 * detune * (1.0 - 0.08 * t / 0.4); };
        auto weight = [](int k, double f, double) {
            return wave::saw(k) / (1.0 + std::pow(k * f / 1300.0, 2.0));
        };
        auto gain = [](double t) {
            return gate(t, 0.0, 0.006, 0.38, 0.08) * (0.8 + 0.2 * std::sin(2 * kPi * 16 * t));
        };
        mixInto(out, additive(0.38, freq, weight, gain), 0.0, 0.5);
    }
    return out;
}

// The 8-bit coin pickup: a pulse wave, a short B and a long E that rings out.
Buffer coinOldschool() {
    auto weight = [](int k, double, double) { return wave::pulse(k, 0.25); };
    Buffer out;
    mixInto(out, additive(0.075, constant(noteHz(83)), weight,
                          [](double t) { return gate(t, 0.0, 0.001, 0.075, 0.003); }),
            0.0);
    mixInto(out, additive(0.42, constant(noteHz(88)), weight,
                          [](double t) { return t < 0.06 ? 1.0 : decay(t - 0.06, 0.1); }),
            0.072);
    return out;
}

// A quick rising arpeggio over two octaves, with a short echo: time added.
Buffer bonusUp() {
    const double notes[] = {72, 76, 79, 84, 88, 91, 96};
    const double step = 0.045;
    Buffer out;
    for (int i = 0; i < 7; ++i) {
        const bool last = i == 6;
        auto weight = [](int k, double, double) {
            return wave::triangle(k) + 0.3 * wave::square(k);
        };
        const double tau = last ? 0.16 : 0.06;
        const double len = last ? 0.5 : 0.15;
        mixInto(out, additive(len, constant(noteHz(notes[i])), weight,
                              [tau, len](double t) {
                                  return attackDecay(t, 0.002, tau) * gate(t, 0.0, 0.0005, len, 0.02);
                              }),
                step * i, last ? 1.0 : 0.85);
    }
    echo(out, 0.09, 0.28, 2);
    return out;
}

// Chime partials: nearly harmonic, the upper ones dying first, so it sounds like a struck
// metal bar rather than a synthesiser.
const std::vector<Partial> kChime = {
    {1.0, 1.0, 0.55}, {2.0, 0.35, 0.25}, {3.0, 0.15, 0.15}, {4.17, 0.10, 0.1}, {5.43, 0.05, 0.07}};

// A bright three-note chime, C E G in quick succession: a row is complete.
Buffer completeLine() {
    Buffer out;
    const double notes[] = {84, 88, 91};
    for (int i = 0; i < 3; ++i) {
        mixInto(out, struck(1.3, noteHz(notes[i]), kChime), 0.09 * i, i == 2 ? 1.1 : 0.9);
    }
    mixInto(out, struck(1.0, noteHz(103), {{1.0, 1.0, 0.3}}), 0.18, 0.12);
    return out;
}

// A soft short click: a damped knock with a breath of filtered noise.
Buffer click() {
    Noise noise(0xC11C);
    Buffer out = struck(0.06, 1250.0, {{1.0, 1.0, 0.009}, {2.3, 0.35, 0.004}}, 0.0005);
    mixInto(out, struck(0.06, 420.0, {{1.0, 1.0, 0.015}}, 0.001), 0.0, 0.5);
    Buffer breath = noiseBurst(0.02, noise, [](double t) { return attackDecay(t, 0.0003, 0.002); });
    Biquad lp;
    lp.setLowpass(3500.0, 0.7);
    filter(breath, lp);
    mixInto(out, breath, 0.0, 0.5);
    saturate(out, 1.5);  // rounds the knock's first peak off: softer, and less crest
    return out;
}

// A bell-like ding with a touch of beating between two close partials: time up, and "go".
Buffer timeUp() {
    const std::vector<Partial> bell = {{0.5, 0.12, 0.9},  {1.0, 1.0, 0.8},   {1.003, 0.3, 0.8},
                                       {2.0, 0.45, 0.45}, {2.76, 0.3, 0.3},  {4.07, 0.18, 0.18},
                                       {5.4, 0.1, 0.12}};
    Buffer out = struck(1.7, 880.0, bell);
    Noise noise(0x71E0);
    Buffer strike = noiseBurst(0.03, noise, [](double t) { return attackDecay(t, 0.0003, 0.003); });
    Biquad bp;
    bp.setBandpass(3000.0, 2.0);
    filter(strike, bp);
    mixInto(out, strike, 0.0, 0.6);
    return out;
}

// A clock tick of weight `w` (0 light and soft ... 1 heavy and urgent): high and tiny at
// 0, lower, longer, with a thump and some grit at 1.
Buffer tick(double w, uint64_t seed) {
    const double len = 0.05 + 0.1 * w;
    const double body = 3000.0 * std::pow(900.0 / 3000.0, w);
    const double tau = 0.004 + 0.008 * w;
    Buffer out =
        struck(len, body, {{1.0, 1.0, tau}, {1.52, 0.5, tau * 0.6}, {2.4, 0.25, tau * 0.4}}, 0.0004);
    Noise noise(seed);
    Buffer snap = noiseBurst(0.012, noise, [](double t) { return attackDecay(t, 0.0002, 0.0015); });
    Biquad hp;
    hp.setHighpass(2000.0, 0.7);
    filter(snap, hp);
    mixInto(out, snap, 0.0, 0.6 - 0.2 * w);
    if (w > 0.0) {
        const double from = 300.0 - 150.0 * w;
        auto freq = [from](double t) { return from * (0.7 + 0.3 * decay(t, 0.02)); };
        auto weight = [](int k, double, double) { return k == 1 ? 1.0 : 0.0; };
        const double thumpTau = 0.02 + 0.025 * w;
        mixInto(out,
                additive(len, freq, weight,
                         [thumpTau](double t) { return attackDecay(t, 0.001, thumpTau); }),
                0.0, 0.9 * w);
    }
    saturate(out, 0.5 + 2.5 * w);
    return out;
}

// A glassy shatter: an impact, a crack, then dozens of bright shards ringing and
// tinkling out, early ones loudest.
Buffer breakGlass() {
    Noise noise(0xB4EA);
    Buffer out = noiseBurst(0.06, noise, [](double t) { return attackDecay(t, 0.0005, 0.012); });
    Biquad bp;
    bp.setBandpass(2500.0, 0.8);
    filter(out, bp);
    mixInto(out, struck(0.1, 180.0, {{1.0, 0.6, 0.02}, {2.3, 0.3, 0.01}}, 0.0005), 0.0);
    for (int i = 0; i < 48; ++i) {
        const double u = noise.uniform();
        const double onset = 0.004 + 0.34 * u * u;
        const double f = noise.range(2400.0, 8000.0);
        const double shardTau = noise.range(0.015, 0.07);
        const double ratio = noise.range(1.3, 1.7);
        const double amp = 0.28 * (1.0 - onset / 0.42) * noise.range(0.5, 1.0);
        mixInto(out, struck(0.3, f, {{1.0, 1.0, shardTau}, {ratio, 0.5, shardTau * 0.7}}, 0.0003),
                onset, amp);
    }
    Buffer tinkle = noiseBurst(0.7, noise, [](double t) { return decay(t, 0.12); });
    Biquad hp;
    hp.setHighpass(4000.0, 0.7);
    filter(tinkle, hp);
    mixInto(out, tinkle, 0.01, 0.15);
    saturate(out, 1.8);  // the impact would otherwise set the level of the whole shatter
    return out;
}

// Rapid ticking of a counter, alternating two pitches, exactly 36 ticks of 1225 samples.
// Each tick has died away to zero within its period, so the end joins the start with no
// seam and the file plays as a loop.
Buffer countLoop() {
    Buffer out(static_cast<size_t>(kCountLoopPeriod * kCountLoopPeriods), 0.0);
    Noise noise(0xC0C0);
    Buffer snap = noiseBurst(0.008, noise, [](double t) { return attackDecay(t, 0.0002, 0.0012); });
    Biquad hp;
    hp.setHighpass(3000.0, 0.7);
    filter(snap, hp);
    Buffer ticks[2];
    const double pitch[2] = {2200.0, 1650.0};
    for (int v = 0; v < 2; ++v) {
        ticks[v] = struck(0.04, pitch[v], {{1.0, 1.0, 0.008}, {2.1, 0.3, 0.003}}, 0.0003);
        mixInto(ticks[v], snap, 0.0, 0.35);
        saturate(ticks[v], 1.5);
        ticks[v].resize(static_cast<size_t>(samplesFor(0.04)));
        fadeEnds(ticks[v], 0.0003, 0.012);
    }
    for (int i = 0; i < kCountLoopPeriods; ++i) {
        const Buffer& t = ticks[i % 2];
        const size_t at = static_cast<size_t>(i) * kCountLoopPeriod;
        for (size_t j = 0; j < t.size(); ++j) out[at + j] += t[j];
    }
    return out;
}

// A cash register: the lever clacks, the drawer bell rings, a few coins jingle.
Buffer registerDing() {
    Noise noise(0xCA5E);
    Buffer out;
    for (int i = 0; i < 2; ++i) {
        Buffer clack = noiseBurst(0.03, noise, [](double t) { return attackDecay(t, 0.0005, 0.006); });
        Biquad bp;
        bp.setBandpass(i == 0 ? 1800.0 : 1200.0, 1.5);
        filter(clack, bp);
        mixInto(out, clack, 0.035 * i, 0.8);
    }
    mixInto(out, struck(0.12, 300.0, {{1.0, 1.0, 0.02}}, 0.001), 0.035, 0.35);
    const std::vector<Partial> bell = {{1.0, 1.0, 0.45}, {1.5, 0.5, 0.3},   {2.0, 0.35, 0.25},
                                       {2.63, 0.25, 0.15}, {3.2, 0.12, 0.1}};
    mixInto(out, struck(1.1, 1760.0, bell), 0.06, 1.0);
    for (int i = 0; i < 7; ++i) {
        const double onset = noise.range(0.07, 0.28);
        const double f = noise.range(3500.0, 6500.0);
        mixInto(out, struck(0.12, f, {{1.0, 1.0, 0.02}, {1.41, 0.4, 0.012}}, 0.0003), onset,
                noise.range(0.06, 0.14));
    }
    return out;
}

// The friendly "wah-wah-wah-waaah": four falling semitones on a muted brass voice whose
// resonance opens and closes on every note, the last one wobbling and drooping.
Buffer gameOver() {
    const double notes[] = {62, 61, 60, 59};
    const double lengths[] = {0.3, 0.3, 0.3, 1.05};
    Buffer out;
    double start = 0.0;
    for (int i = 0; i < 4; ++i) {
        const double len = lengths[i];
        const bool last = i == 3;
        const double f0 = noteHz(notes[i]);
        auto freq = [f0, last, len](double t) {
            double semis = -0.5 * decay(t, 0.025);
            if (last) {
                semis += 0.35 * smoothstep((t - 0.25) / 0.2) * std::sin(2 * kPi * 5.5 * (t - 0.25));
                semis -= 0.6 * smoothstep((t - (len - 0.5)) / 0.5);
            }
            return f0 * std::pow(2.0, semis / 12.0);
        };
        auto weight = [last, len](int k, double f, double t) {
            double open = std::pow(std::sin(kPi * std::min(1.0, t / len)), 1.5);
            if (last) open = smoothstep(t / 0.15) * (0.65 + 0.35 * std::cos(2 * kPi * 2.6 * t)) *
                             (1.0 - 0.5 * smoothstep((t - 0.5) / 0.5));
            return wave::saw(k) * resonantLowpass(k * f, 320.0 + 1400.0 * open, 2.5);
        };
        auto gain = [len](double t) { return gate(t, 0.0, 0.02, len, 0.06); };
        mixInto(out, additive(len, freq, weight, gain), start);
        start += len + 0.02;
    }
    return out;
}

// A short fanfare: a four-note brass pickup into a held major chord with a timpani hit
// and a sparkle on top: the card is complete.
Buffer winnerFanfare() {
    Buffer out;
    const double pickup[] = {67, 72, 76, 79};
    for (int i = 0; i < 4; ++i) mixInto(out, brass(pickup[i], 0.13), 0.12 * i, 0.8);
    for (double midi : {72.0, 76.0, 79.0, 84.0}) {
        mixInto(out, brass(midi, 1.0, midi == 84.0 ? 0.3 : 1e9, 0.3), 0.5, midi == 84.0 ? 0.7 : 0.45);
    }
    mixInto(out, struck(0.8, 65.4, {{1.0, 1.0, 0.25}, {1.5, 0.4, 0.15}, {2.0, 0.2, 0.1}}, 0.002),
            0.5, 0.9);
    Noise noise(0xFAFA);
    Buffer hit = noiseBurst(0.08, noise, [](double t) { return attackDecay(t, 0.001, 0.02); });
    Biquad lp;
    lp.setLowpass(1200.0, 0.7);
    filter(hit, lp);
    mixInto(out, hit, 0.5, 0.4);
    const double sparkle[] = {96, 100, 103, 108};
    for (int i = 0; i < 4; ++i) {
        mixInto(out, struck(0.5, noteHz(sparkle[i]), {{1.0, 1.0, 0.15}}), 0.52 + 0.05 * i, 0.12);
    }
    return out;
}

// A cheer: a swell of crowd noise (a bed of band-passed noise that breathes, dozens of
// "wooo"s on vowel formants, and clapping) with a bright fanfare on top.
Buffer highScoreCheer() {
    const double len = 3.2;
    Noise noise(0xC4EE);
    auto swell = [len](double t) {
        return smoothstep(t / 0.7) * (t < 1.8 ? 1.0 : std::exp(-(t - 1.8) / 0.45)) *
               gate(t, 0.0, 0.01, len, 0.2);
    };
    Buffer out(static_cast<size_t>(samplesFor(len)), 0.0);

    // The bed: two noise bands whose level wanders, as a crowd's does.
    const double wanderRate[3] = {noise.range(2.5, 4.0), noise.range(4.5, 6.5), noise.range(7, 9)};
    const double wanderPhase[3] = {noise.range(0, 6.28), noise.range(0, 6.28), noise.range(0, 6.28)};
    for (auto [centre, q, level] : {std::tuple{900.0, 0.6, 1.0}, std::tuple{2200.0, 1.2, 0.35}}) {
        Buffer band = noiseBurst(len, noise, [&](double t) {
            double wander = 0.0;
            for (int i = 0; i < 3; ++i) wander += std::sin(2 * kPi * wanderRate[i] * t + wanderPhase[i]);
            return swell(t) * (0.8 + 0.07 * wander);
        });
        Biquad bp, lp;
        bp.setBandpass(centre, q);
        lp.setLowpass(4500.0, 0.7);  // a crowd in a hall, not hiss
        filter(band, bp);
        filter(band, lp);
        mixInto(out, band, 0.0, 0.5 * level);
    }

    // The voices: sawtooth voices through "ah"/"eh" formants, each rising into a "wooo".
    for (int i = 0; i < 26; ++i) {
        const double f0 = noise.range(180.0, 460.0);
        const double onset = noise.range(0.0, 0.7);
        const double voiceLen = noise.range(0.9, 2.0);
        const double vibRate = noise.range(5.0, 7.0);
        const double f1 = noise.range(650.0, 850.0), f2 = noise.range(1100.0, 1700.0);
        auto freq = [=](double t) {
            const double semis = 4.0 * (1.0 - decay(t, 0.12)) - 2.5 * t / voiceLen +
                                 0.25 * std::sin(2 * kPi * vibRate * t);
            return f0 * std::pow(2.0, semis / 12.0);
        };
        auto weight = [=](int k, double f, double) {
            const double h = k * f;
            return wave::saw(k) * (formant(h, f1, 180.0) + 0.6 * formant(h, f2, 250.0) +
                                   0.25 * formant(h, 2600.0, 400.0) + 0.05);
        };
        auto gain = [=](double t) { return gate(t, 0.0, 0.08, voiceLen, 0.35); };
        mixInto(out, additive(voiceLen, freq, weight, gain), onset,
                0.06 * swell(onset + 0.3) + 0.02);
    }

    // Clapping.
    for (int i = 0; i < 80; ++i) {
        const double onset = noise.range(0.2, 2.6);
        Buffer clap = noiseBurst(0.03, noise, [](double t) { return attackDecay(t, 0.0005, 0.005); });
        Biquad bp;
        bp.setBandpass(noise.range(900.0, 1700.0), 1.2);
        filter(clap, bp);
        mixInto(out, clap, onset, noise.range(0.25, 0.55) * swell(onset));
    }

    // The fanfare on top.
    const double pickup[] = {72, 76, 79};
    for (int i = 0; i < 3; ++i) mixInto(out, brass(pickup[i], 0.12), 0.1 + 0.11 * i, 0.55);
    for (double midi : {76.0, 79.0, 84.0}) {
        mixInto(out, brass(midi, 1.3, midi == 84.0 ? 0.35 : 1e9, 0.35), 0.43, midi == 84.0 ? 0.55 : 0.3);
    }
    return out;
}

// A gentle two-note chime rising a fifth, soft attack, sine-like bells.
Buffer notification() {
    const std::vector<Partial> soft = {{1.0, 1.0, 0.38}, {1.002, 0.25, 0.38}, {2.0, 0.12, 0.15},
                                       {3.0, 0.04, 0.08}};
    Buffer out;
    mixInto(out, struck(1.0, noteHz(81), soft, 0.006), 0.0, 0.8);
    mixInto(out, struck(1.2, noteHz(88), soft, 0.006), 0.16, 1.0);
    return out;
}

}  // namespace

std::vector<Effect> effects() {
    // The five ticks climb in weight and, a little, in level: the last seconds get urgent.
    return {
        {"012524381_Wrong.wav", 0.0, false, wrong},
        {"012524382_Coin.wav", 0.0, false, coin},
        {"012524387_Coin Oldschool.mp3", 0.0, false, coinOldschool},
        {"012524380_Bonus Up.mp3", 0.0, false, bonusUp},
        {"completeLine.mp3", 0.0, false, completeLine},
        {"012524379_Click.mp3", 0.0, false, click},
        {"timeUp.mp3", 0.0, false, timeUp},
        {"tick_100.mp3", 0.0, false, [] { return tick(1.0, 0x7100); }},
        {"tick_080.mp3", -1.0, false, [] { return tick(0.75, 0x7080); }},
        {"tick_060.mp3", -2.0, false, [] { return tick(0.5, 0x7060); }},
        {"tick_040.mp3", -3.0, false, [] { return tick(0.25, 0x7040); }},
        {"tick_020.mp3", -4.0, false, [] { return tick(0.0, 0x7020); }},
        {"012524389_Break 1.mp3", 0.0, false, breakGlass},
        {"012524392_Scoring_CountLoop.mp3", 0.0, true, countLoop},
        {"012524392_Scoring_Register.mp3", 0.0, false, registerDing},
        {"011161323_Game Over.mp3", 0.0, false, gameOver},
        {"011440584_Winner of Game 2.mp3", 0.0, false, winnerFanfare},
        {"highScoreCheer.mp3", 0.0, false, highScoreCheer},
        {"notificationSfx.wav", 0.0, false, notification},
    };
}

}  // namespace sfxgen
