#pragma once
// One 90-ball bingo card: three rows of nine columns, a few numbers a row, and the tally of
// marked numbers per row. The card knows how many numbers of a row are marked, not which.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/random.hpp"
#include "game/scripts/shuffler.hpp"

namespace game {

class BingoCard {
public:
    static constexpr int kNumRows = 3;
    static constexpr int kNumColumns = 9;
    /// A row can hold at most one number per column.
    static constexpr int kMaxNumbersPerRow = kNumColumns;

    using Rows = std::array<std::array<int, kNumColumns>, kNumRows>;

    /// A cell; (-1, -1) stands for no cell.
    struct RowColumn {
        int row = -1;
        int column = -1;
        bool operator==(const RowColumn&) const = default;
    };

    /// An empty card of 5 numbers a row (the state after reset) drawing from `random`, which
    /// must outlive it.
    explicit BingoCard(engine::Random& random);

    /// Empties every cell, clears the row tallies and sets the number list to zeros.
    void reset();
    /// Deals a new card with `numbersPerRow` numbers in each row (cut to 0..9), the shuffler
    /// seeded with `seed` and making `numShuffles` passes.
    void generate(std::uint64_t seed, int numShuffles, int numbersPerRow);

    /// The number in a cell, 0 for an empty cell or a cell off the card.
    int getNumber(int row, int column) const;
    /// The first cell holding `number`, scanning row by row and left to right; (-1, -1) when
    /// it is not on the card.
    RowColumn getRowColumn(int number) const;
    bool isOnCard(int number) const;
    /// Counts one more marked number in `row` and answers whether the row is now complete.
    /// A row off the card counts nothing and answers false.
    bool MarkOffRow(int row);
    bool isRowComplete(int row) const;
    int getNumCompletedRows() const;
    /// True when all three rows are complete.
    bool cardFinished() const;
    int getNumbersPerRow() const { return numbersPerRow_; }

    const Rows& rows() const { return rows_; }
    /// Every number on the card, column by column and top to bottom, so ascending.
    const std::vector<int>& numbers() const { return numbers_; }
    /// Marked numbers counted in `row` so far (0 for a row off the card).
    int markedOff(int row) const;
    const Shuffler& shuffler() const { return shuffler_; }

private:
    static bool isRow(int row) { return row >= 0 && row < kNumRows; }

    Rows rows_{};
    std::vector<int> numbers_;
    std::array<int, kNumRows> markedOff_{};
    int numbersPerRow_ = 5;
    Shuffler shuffler_;
};

}  // namespace game
