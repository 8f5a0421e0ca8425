/*
 * Checks how a three-by-nine bingo card is dealt from a seed, looked up and marked off. The
 * dealing tests compare the card with a second calculation that draws from the same shuffler in
 * the same order, and also test rules that must hold for any seed. The remaining tests cover
 * lookups that find nothing and the tallies that MarkOffRow keeps for each row until the next
 * generate. In the rows, 0 stands for an empty cell.
 */
#include "game/gameScripts/bingoCard.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <vector>

using game::BingoCard;

namespace {

// Column 0 starts at 1, since 0 means empty, and column 8 also takes 90. The columns therefore
// have 9, 10 or 11 possible numbers: 1 to 9, 10 to 19 and so on, then 80 to 90.
int columnFirst(int column) { return column == 0 ? 1 : 10 * column; }
int columnLast(int column) { return column == 8 ? 90 : 10 * column + 9; }

// The card a deal should give, worked out from the same generator independently of the card:
// each row's columns are the first entries of a shuffled 0..8, and each column takes the k
// smallest of the first k + 1 of its shuffled candidates.
BingoCard::Rows expectedCard(std::uint64_t seed, int passes, int perRow) {
    engine::Random random;
    game::Shuffler shuffler(random);
    // The shuffler is set up once and then used for all three rows before the first column. Each
    // shuffle continues from the one before, so changing this order would give a different card
    // for the same seed.
    shuffler.init(seed, passes);
    BingoCard::Rows rows{};
    for (auto& row : rows) {
        std::vector<int> columns(9);
        std::iota(columns.begin(), columns.end(), 0);
        shuffler.shuffle(columns, 9);
        // -1 reserves a cell until its number is known, while 0 stays for empty. perRow must not
        // exceed 9, the number of entries in columns.
        for (int i = 0; i < perRow; ++i) row[columns[i]] = -1;
    }
    for (int column = 0; column < 9; ++column) {
        std::vector<int> candidates(columnLast(column) - columnFirst(column) + 1);
        std::iota(candidates.begin(), candidates.end(), columnFirst(column));
        shuffler.shuffle(candidates, static_cast<int>(candidates.size()));
        int k = 0;
        for (const auto& row : rows) k += row[column] == -1 ? 1 : 0;
        // k is at most 3, so at most 4 candidates are taken and even the 9 of column 0 are enough.
        // With k = 2 and candidates starting 17, 12, 19, the sorted three are 12, 17, 19: the
        // upper row gets 12, the lower one 17, and 19 is dropped.
        std::vector<int> firstFew(candidates.begin(), candidates.begin() + k + 1);
        std::sort(firstFew.begin(), firstFew.end());
        int next = 0;
        for (auto& row : rows) {
            if (row[column] == -1) row[column] = firstFew[next++];
        }
    }
    return rows;
}

}  // namespace

// Both cards share one generator that has already been used when the second is dealt, so equal
// cards show that the seed alone decides, not what was drawn before.
TEST(BingoCard, SameSeedGivesTheSameCard) {
    engine::Random random;
    BingoCard card(random);
    card.generate(1700000000, 6, 5);
    const auto rows = card.rows();
    const auto numbers = card.numbers();
    BingoCard again(random);
    again.generate(1700000000, 6, 5);
    EXPECT_EQ(again.rows(), rows);
    EXPECT_EQ(again.numbers(), numbers);
    card.generate(1700000001, 6, 5);
    EXPECT_NE(card.rows(), rows);
}

class CardInvariants : public testing::TestWithParam<int> {};

TEST_P(CardInvariants, HoldOverManySeeds) {
    const int perRow = GetParam();
    engine::Random random;
    BingoCard card(random);
    for (std::uint64_t seed = 0; seed < 400; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        card.generate(seed, 6, perRow);
        ASSERT_EQ(card.getNumbersPerRow(), perRow);

        std::vector<int> columnByColumn;
        std::set<int> distinct;
        for (int column = 0; column < 9; ++column) {
            // Starts again at 0 for each column, so the first number found passes and each later
            // one has to be larger than the one above it.
            int previous = 0;
            for (int row = 0; row < 3; ++row) {
                const int n = card.getNumber(row, column);
                if (n == 0) continue;
                ASSERT_GE(n, columnFirst(column));
                ASSERT_LE(n, columnLast(column));
                ASSERT_GT(n, previous) << "column " << column << " must rise downwards";
                previous = n;
                columnByColumn.push_back(n);
                distinct.insert(n);
                ASSERT_TRUE(card.isOnCard(n));
                ASSERT_EQ(card.getRowColumn(n), (BingoCard::RowColumn{row, column}));
            }
        }
        for (int row = 0; row < 3; ++row) {
            const auto& cells = card.rows()[row];
            ASSERT_EQ(std::count_if(cells.begin(), cells.end(), [](int n) { return n != 0; }), perRow);
        }
        ASSERT_EQ(distinct.size(), static_cast<std::size_t>(3 * perRow));
        // numbers() lists the card column by column, from top to bottom. Each column's range lies
        // above the one before, so that order is also ascending, as the next line checks.
        ASSERT_EQ(card.numbers(), columnByColumn);
        ASSERT_TRUE(std::is_sorted(card.numbers().begin(), card.numbers().end()));
        ASSERT_EQ(card.rows(), expectedCard(seed, 6, perRow));
    }
}

// 9 fills every cell, and the smaller values leave gaps.
INSTANTIATE_TEST_SUITE_P(NumbersPerRow, CardInvariants, testing::Values(5, 6, 7, 8, 9));

TEST(BingoCard, FullCardTakesTheThreeSmallestOfFourCandidates) {
    // With every cell filled each column draws four candidates and drops the largest, so the
    // top of a column's range can never be dealt.
    engine::Random random;
    BingoCard card(random);
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        card.generate(seed, 6, 9);
        ASSERT_EQ(card.rows(), expectedCard(seed, 6, 9));
        for (int column = 0; column < 9; ++column) {
            ASSERT_FALSE(card.isOnCard(columnLast(column))) << "seed " << seed;
        }
    }
}

// 12 is cut down to 9, which gives 3 times 9 = 27 numbers and the same card as asking for 9 with
// the same seed.
TEST(BingoCard, MoreThanNinePerRowDealsAsNine) {
    engine::Random random;
    BingoCard nine(random);
    nine.generate(77, 6, 9);
    BingoCard twelve(random);
    twelve.generate(77, 6, 12);
    EXPECT_EQ(twelve.getNumbersPerRow(), 9);
    EXPECT_EQ(twelve.numbers().size(), 27u);
    EXPECT_EQ(twelve.rows(), nine.rows());
    for (const auto& row : twelve.rows()) {
        EXPECT_EQ(std::count(row.begin(), row.end(), 0), 0);
    }
}

TEST(BingoCard, EmptyCellsAndMissingNumbersAreNotOnTheCard) {
    engine::Random random;
    BingoCard card(random);
    EXPECT_EQ(card.getNumbersPerRow(), 5);
    // Before the first deal the card already counts 5 per row and holds 15 zeros. Those zeros must
    // not make 0 look like a number on the card.
    EXPECT_EQ(card.numbers(), std::vector<int>(15, 0));
    EXPECT_FALSE(card.isOnCard(0));
    EXPECT_EQ(card.getRowColumn(0), BingoCard::RowColumn{});

    card.generate(31, 6, 5);
    // Finds the smallest number not dealt. The card holds 15 numbers, so the search ends at 16 at
    // the latest.
    int missing = 1;
    while (card.isOnCard(missing)) ++missing;
    for (int number : {missing, 0, -1, 91, 1000}) {
        EXPECT_FALSE(card.isOnCard(number)) << number;
        EXPECT_EQ(card.getRowColumn(number), (BingoCard::RowColumn{-1, -1})) << number;
    }
    // Positions outside rows 0 to 2 and columns 0 to 8 read as empty cells.
    EXPECT_EQ(card.getNumber(-1, 0), 0);
    EXPECT_EQ(card.getNumber(0, 9), 0);
    EXPECT_EQ(card.getNumber(3, 0), 0);
}

// MarkOffRow takes a row, not a number, and counts its calls. With 5 per row the first four return
// false and the fifth returns true, which completes the row. The card is finished once the third
// row is complete.
TEST(BingoCard, TalliesCompleteRowsAndTheCard) {
    engine::Random random;
    BingoCard card(random);
    card.generate(8, 6, 5);
    for (int row = 0; row < 3; ++row) {
        for (int mark = 1; mark < 5; ++mark) {
            EXPECT_FALSE(card.MarkOffRow(row)) << "row " << row << " mark " << mark;
        }
        EXPECT_FALSE(card.isRowComplete(row));
        EXPECT_EQ(card.getNumCompletedRows(), row);
        EXPECT_TRUE(card.MarkOffRow(row));
        EXPECT_TRUE(card.isRowComplete(row));
        EXPECT_EQ(card.getNumCompletedRows(), row + 1);
        EXPECT_EQ(card.cardFinished(), row == 2);
    }
    EXPECT_EQ(card.markedOff(1), 5);

    // Rows off the card count nothing; a new deal starts every tally at 0.
    EXPECT_FALSE(card.MarkOffRow(-1));
    EXPECT_FALSE(card.MarkOffRow(3));
    card.generate(9, 6, 6);
    EXPECT_EQ(card.getNumCompletedRows(), 0);
    EXPECT_FALSE(card.cardFinished());
    EXPECT_EQ(card.markedOff(0), 0);
}

TEST(BingoCard, MarkingEveryNumberWhereItSitsFinishesTheCard) {
    engine::Random random;
    BingoCard card(random);
    card.generate(123, 6, 7);
    const auto numbers = card.numbers();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // Checked before every mark, so finishing early fails too. With 7 per row, the card may be
        // finished only after the 21st.
        ASSERT_FALSE(card.cardFinished());
        card.MarkOffRow(card.getRowColumn(numbers[i]).row);
    }
    EXPECT_TRUE(card.cardFinished());
    EXPECT_EQ(card.getNumCompletedRows(), 3);
}
