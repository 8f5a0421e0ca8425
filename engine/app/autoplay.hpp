#pragma once
// A stand-in player that the host runs beside the app (--autoplay [N]). Before every frame it
// looks at what is shown (engine/app/seen.hpp) and may touch, press keys, or put the app in the
// background and come back, always through the platform's own input and lifecycle calls: the
// same dispatch as the window's events and a headless script's taps. What it plays is the
// app's business: the host only runs it, in a window on the real clock, or headless on the
// virtual clock as fast as the machine allows.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace engine {

class Headless;
class Platform;

struct AutoplayOptions {
    /// How many games to play; absent: without end.
    std::optional<int64_t> games{};
    /// Seeds the player's own choices (reaction times, mistakes, purchases).
    uint64_t seed = 0;
};

class AutoPlayer {
public:
    virtual ~AutoPlayer() = default;
    /// Looks and acts; called before every frame, and now and then while the app is in the
    /// background (the player decides when to come back).
    virtual void step() = 0;
    /// True once the games asked for are played (or the player cannot go on).
    virtual bool finished() const = 0;
    /// The run's exit code once finished: 0 when every game was played, 1 when it got stuck.
    virtual int exitCode() const { return 0; }
};

using AutoplayFactory = std::function<std::unique_ptr<AutoPlayer>(Platform&, const AutoplayOptions&)>;

/// Runs `player` on a started headless runner until it has finished or the app asks to end:
/// a frame after every step; while the app is in the background the world's time moves on a
/// second at a time without frames. Answers the player's exit code.
int runAutoplay(Headless& runner, AutoPlayer& player);

}  // namespace engine
