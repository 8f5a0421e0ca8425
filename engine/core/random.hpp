#pragma once
// The one process-wide pseudo-random generator of the platform (owned by the Platform and
// handed out by reference; there is no static instance). Seedable, so draws repeat.

#include <cstdint>
#include <random>

namespace engine {

class Random {
public:
    /// Starts from seed 0 until seeded.
    Random() : gen_(0) {}
    /// Restarts the sequence; the same seed gives the same draws.
    void seed(uint64_t s) { gen_.seed(static_cast<std::mt19937::result_type>(s ^ (s >> 32))); }
    /// R(n): a whole number uniform on 1..n (n >= 1; n < 1 answers 1).
    int R(int n);
    /// R(m, n): a whole number uniform on m..n (answers m when n <= m).
    int R(int m, int n);
    /// An unbounded draw: a real number uniform on [0, 1).
    double uniform();

private:
    std::mt19937 gen_;
};

}  // namespace engine
