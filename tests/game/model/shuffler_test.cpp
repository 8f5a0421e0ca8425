#include "game/scripts/shuffler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <vector>

namespace {

std::vector<int> iota(int n) {
    std::vector<int> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), 0);
    return v;
}

std::vector<int> shuffled(engine::Random& random, std::uint64_t seed, int passes, int n) {
    game::Shuffler shuffler(random);
    shuffler.init(seed, passes);
    auto v = iota(n);
    shuffler.shuffle(v, n);
    return v;
}

}  // namespace

TEST(Shuffler, SameSeedRepeatsAndKeepsEveryEntry) {
    engine::Random random;
    const auto first = shuffled(random, 1234, 6, 98);
    EXPECT_EQ(shuffled(random, 1234, 6, 98), first);
    EXPECT_NE(shuffled(random, 1235, 6, 98), first);
    EXPECT_NE(first, iota(98));
    auto sorted = first;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, iota(98));
}

TEST(Shuffler, InitSeedsTheSharedGeneratorAndSkipsThreeDraws) {
    engine::Random random;
    game::Shuffler seeded(random);
    game::Shuffler other(random);
    other.init(99, 1);
    seeded.init(7, 1);
    // Seeding one shuffler moves every user of the generator onto the new sequence.
    auto viaOther = iota(20);
    other.shuffle(viaOther, 20);

    engine::Random fresh;
    fresh.seed(7);
    for (int i = 0; i < 3; ++i) fresh.uniform();
    auto expected = iota(20);
    for (int i = 20; i >= 2; --i) std::swap(expected[i - 1], expected[fresh.R(i) - 1]);
    EXPECT_EQ(viaOther, expected);
    EXPECT_EQ(seeded.numShuffles(), 1);
}

TEST(Shuffler, PassesRunOneAfterAnother) {
    engine::Random random;
    const auto twoPasses = shuffled(random, 42, 2, 30);

    game::Shuffler shuffler(random);
    shuffler.init(42, 1);
    auto v = iota(30);
    shuffler.shuffle(v, 30);
    shuffler.shuffle(v, 30);
    EXPECT_EQ(v, twoPasses);
}

TEST(Shuffler, LeavesWhatItIsNotAskedToMove) {
    engine::Random random;
    game::Shuffler shuffler(random);
    struct Case {
        int passes;
        int n;
    };
    for (const Case c : {Case{0, 10}, Case{6, 1}, Case{6, 0}, Case{6, -3}}) {
        shuffler.init(5, c.passes);
        auto v = iota(10);
        shuffler.shuffle(v, c.n);
        EXPECT_EQ(v, iota(10)) << "passes " << c.passes << " n " << c.n;
    }

    // Only the first n positions take part; an n beyond the array stops at its end.
    shuffler.init(5, 6);
    auto v = iota(10);
    shuffler.shuffle(v, 4);
    EXPECT_EQ(std::vector<int>(v.begin() + 4, v.end()), std::vector<int>({4, 5, 6, 7, 8, 9}));
    auto whole = iota(10);
    shuffler.shuffle(whole, 50);
    std::sort(whole.begin(), whole.end());
    EXPECT_EQ(whole, iota(10));
}

TEST(Shuffler, EveryOrderIsAboutEquallyLikely) {
    // One pass over three entries: six orders at 1/6 each. A draw that could never pick
    // the entry itself would never leave the order as it was, and half the orders would be
    // missing.
    engine::Random random;
    game::Shuffler shuffler(random);
    std::map<std::vector<int>, int> seen;
    constexpr int kTrials = 6000;
    for (int seed = 0; seed < kTrials; ++seed) {
        shuffler.init(static_cast<std::uint64_t>(seed), 1);
        auto v = iota(3);
        shuffler.shuffle(v, 3);
        ++seen[v];
    }
    ASSERT_EQ(seen.size(), 6u);
    for (const auto& [order, count] : seen) {
        EXPECT_GT(count, 850);
        EXPECT_LT(count, 1150);
    }
}
