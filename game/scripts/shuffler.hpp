#pragma once
// A seeded shuffle repeated a set number of passes. Every shuffler draws from the platform's
// one generator, so seeding any of them reseeds it for everyone (the board shake included).

#include <cstdint>
#include <span>

#include "engine/core/random.hpp"

namespace game {

class Shuffler {
public:
    /// A shuffler on `random` (not owned; it must outlive the shuffler), not yet seeded,
    /// making no passes until init.
    explicit Shuffler(engine::Random& random) : random_(&random) {}

    /// Seeds the shared generator with `seed`, throws away three draws and sets the number
    /// of passes each shuffle makes (a negative count makes none).
    void init(std::uint64_t seed, int numShuffles);

    /// Shuffles positions 0 to n-1 of `array` in place, numShuffles Fisher-Yates passes one
    /// after another. n is cut to the array's size; with n <= 1 or no passes nothing moves.
    void shuffle(std::span<int> array, int n);

    int numShuffles() const { return numShuffles_; }

private:
    engine::Random* random_;
    int numShuffles_ = 0;
};

}  // namespace game
