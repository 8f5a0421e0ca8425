#include "game/gameScripts/bingoCard.hpp"

#include <algorithm>
#include <numeric>
#include <span>
#include <utility>

namespace game {

namespace {

constexpr int kLastNumber = 90;

// Column 0 holds 1 to 9, columns 1 to 7 hold 10c to 10c + 9, and column 8 holds 80 to 90.
int columnFirst(int column) { return column == 0 ? 1 : column * 10; }
int columnLast(int column) { return column == BingoCard::kNumColumns - 1 ? kLastNumber : column * 10 + 9; }

// Bubble sort of the first n entries: sweeps until one makes no swap.
void bubbleSort(std::span<int> list, std::size_t n) {
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (std::size_t i = 1; i < n; ++i) {
            if (list[i - 1] > list[i]) {
                std::swap(list[i - 1], list[i]);
                swapped = true;
            }
        }
    }
}

}  // namespace

BingoCard::BingoCard(engine::Random& random) : shuffler_(random) { reset(); }

void BingoCard::reset() {
    for (auto& row : rows_) row.fill(0);
    markedOff_.fill(0);
    numbers_.assign(static_cast<std::size_t>(kNumRows * numbersPerRow_), 0);
}

void BingoCard::generate(std::uint64_t seed, int numShuffles, int numbersPerRow) {
    numbersPerRow_ = std::clamp(numbersPerRow, 0, kMaxNumbersPerRow);
    reset();
    shuffler_.init(seed, numShuffles);

    // Each row picks its columns on its own, so a column may end up with 0 to 3 numbers.
    std::array<int, kNumColumns> takenBy{};
    for (auto& row : rows_) {
        std::array<int, kNumColumns> columns{};
        std::iota(columns.begin(), columns.end(), 0);
        shuffler_.shuffle(columns, kNumColumns);
        for (int i = 0; i < numbersPerRow_; ++i) {
            const auto column = static_cast<std::size_t>(columns[static_cast<std::size_t>(i)]);
            row[column] = 1;  // taken; the number comes below
            ++takenBy[column];
        }
    }

    std::size_t next = 0;
    for (int column = 0; column < kNumColumns; ++column) {
        std::vector<int> candidates(static_cast<std::size_t>(columnLast(column) - columnFirst(column) + 1));
        std::iota(candidates.begin(), candidates.end(), columnFirst(column));
        shuffler_.shuffle(candidates, static_cast<int>(candidates.size()));
        // One candidate more than the column needs is sorted, so the column gets the k
        // smallest of the first k + 1, top to bottom in ascending order.
        const auto k = static_cast<std::size_t>(takenBy[static_cast<std::size_t>(column)]);
        bubbleSort(candidates, std::min(k + 1, candidates.size()));
        std::size_t used = 0;
        for (auto& row : rows_) {
            int& cell = row[static_cast<std::size_t>(column)];
            if (cell == 0) continue;
            cell = candidates[used++];
            numbers_[next++] = cell;
        }
    }
}

int BingoCard::getNumber(int row, int column) const {
    if (!isRow(row) || column < 0 || column >= kNumColumns) return 0;
    return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

BingoCard::RowColumn BingoCard::getRowColumn(int number) const {
    // 0 marks an empty cell and is no number of the card.
    if (number < 1 || number > kLastNumber) return {};
    for (int row = 0; row < kNumRows; ++row) {
        for (int column = 0; column < kNumColumns; ++column) {
            if (getNumber(row, column) == number) return {row, column};
        }
    }
    return {};
}

bool BingoCard::isOnCard(int number) const {
    // The list is all zeros until the first deal; a zero is no number.
    if (number < 1 || number > kLastNumber) return false;
    return std::find(numbers_.begin(), numbers_.end(), number) != numbers_.end();
}

bool BingoCard::MarkOffRow(int row) {
    if (!isRow(row)) return false;
    ++markedOff_[static_cast<std::size_t>(row)];
    return isRowComplete(row);
}

bool BingoCard::isRowComplete(int row) const {
    return isRow(row) && markedOff_[static_cast<std::size_t>(row)] == numbersPerRow_;
}

int BingoCard::getNumCompletedRows() const {
    int completed = 0;
    for (int row = 0; row < kNumRows; ++row) completed += isRowComplete(row) ? 1 : 0;
    return completed;
}

bool BingoCard::cardFinished() const { return getNumCompletedRows() == kNumRows; }

int BingoCard::markedOff(int row) const {
    return isRow(row) ? markedOff_[static_cast<std::size_t>(row)] : 0;
}

}  // namespace game
