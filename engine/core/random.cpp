/*
 * Both kinds of draw advance one generator, but a range without choice answers m and leaves it
 * untouched.
 */
#include "engine/core/random.hpp"

namespace engine {

int Random::R(int n) { return R(1, n); }

int Random::R(int m, int n) {
    if (n <= m) return m;
    std::uniform_int_distribution<int> d(m, n);
    return d(gen_);
}

double Random::uniform() {
    std::uniform_real_distribution<double> d(0.0, 1.0);
    return d(gen_);
}

}  // namespace engine
