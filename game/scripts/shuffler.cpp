#include "game/scripts/shuffler.hpp"

#include <algorithm>
#include <utility>

namespace game {

void Shuffler::init(std::uint64_t seed, int numShuffles) {
    numShuffles_ = std::max(numShuffles, 0);
    random_->seed(seed);
    // A deal never starts on the very first outputs of a fresh seed.
    for (int i = 0; i < 3; ++i) static_cast<void>(random_->uniform());
}

void Shuffler::shuffle(std::span<int> array, int n) {
    n = std::min(n, static_cast<int>(array.size()));
    for (int pass = 0; pass < numShuffles_; ++pass) {
        for (int i = n; i >= 2; --i) {
            // j may be i-1 itself: an entry may stay where it is.
            const int j = random_->R(i) - 1;
            std::swap(array[static_cast<std::size_t>(i - 1)], array[static_cast<std::size_t>(j)]);
        }
    }
}

}  // namespace game
