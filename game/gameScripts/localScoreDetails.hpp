#pragma once
// The device's ten best round scores, best first, kept in the scrambled file "2.bin". Editions
// without the weekly table of friends load and show it; every edition places each round's
// total in it.

#include <array>
#include <cstdint>

namespace game {

class FileEncrypter;

class LocalScoreDetails {
public:
    static constexpr const char* kSaveFile = "2.bin";
    static constexpr int kSlots = 10;
    /// The position gameFinished() answers for a score that was not placed.
    static constexpr int kNotPlaced = kSlots + 1;

    /// `encrypter` must outlive the table.
    explicit LocalScoreDetails(const FileEncrypter& encrypter);

    using Scores = std::array<int64_t, kSlots>;

    /// Slot 1 is scores[0], the best. All zeros at start.
    Scores scores{};

    /// Replaces the scores with those of "2.bin" as they stand. Scores are read as the
    /// profile reads its counts (numbers such as 900000.0 or numeric texts, fractions rounded
    /// down). A file that is not a list of ten numbers is moved aside and the zeros stand; a
    /// missing file changes nothing. A file that cannot be opened stays, the zeros stand, and
    /// nothing is saved over it this run.
    void loadLocally();
    /// Writes the scores to "2.bin". False when they could not be written.
    bool saveLocally();
    /// Places a round's total: answers its position 1..10 (below any equal score already
    /// held) and saves, or answers 11 and changes nothing when it does not make the table.
    /// A score of 0 is never placed.
    int gameFinished(int64_t score);

private:
    const FileEncrypter& encrypter_;
};

}  // namespace game
