/*
 * Keeps a descending list of scores in memory and mirrors it to an encrypted file. loadLocally
 * accepts a file only if slotsOf can read every slot; gameFinished inserts a score and saves at
 * once, so callers need no separate save after a round.
 */
#include "game/gameScripts/localScoreDetails.hpp"

#include "engine/core/log.hpp"

#include <optional>
#include <string>

#include "game/scripts/fileEncrypter.hpp"
#include "game/scripts/wholeNumber.hpp"

namespace game {

namespace {

// The ten slots held in `record`, or nothing when it is anything but a list of ten numbers;
// `problem` receives the reason.
std::optional<std::array<int64_t, LocalScoreDetails::kSlots>> slotsOf(const engine::Json& record,
                                                                    std::string& problem) {
    if (!record.is_array()) {
        problem = "not a list";
        return std::nullopt;
    }
    if (record.size() != LocalScoreDetails::kSlots) {
        problem = "a list of " + std::to_string(record.size()) + " entries, not " +
                  std::to_string(LocalScoreDetails::kSlots);
        return std::nullopt;
    }
    // Filled apart from the live table and returned only when complete, so one bad slot cannot
    // leave the scores half replaced.
    std::array<int64_t, LocalScoreDetails::kSlots> slots{};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // Read as the profile reads its counts: 900000, 900000.0 and "900000" are one score.
        const std::optional<int64_t> score = wholeNumberOf(record[i]);
        if (!score) {
            problem = "slot " + std::to_string(i + 1) + " is not a number";
            return std::nullopt;
        }
        slots[i] = *score;
    }
    return slots;
}

}  // namespace

LocalScoreDetails::LocalScoreDetails(const FileEncrypter& encrypter) : encrypter_(encrypter) {}

void LocalScoreDetails::loadLocally() {
    FileEncrypter::ReadResult file = encrypter_.read(kSaveFile);
    if (file.status == FileEncrypter::ReadStatus::missing) return;
    if (file.status == FileEncrypter::ReadStatus::unopened) {
        engine::log(std::string("Save file ") + kSaveFile + " is there but " + file.problem +
                    "; left it where it is and keep zeros that are not saved");
        return;
    }
    // Starts with the reader's reason; slotsOf replaces it when the file was readable but its
    // content does not fit. Either way it goes to setAside.
    std::string problem = file.problem;
    if (file.status == FileEncrypter::ReadStatus::ok) {
        if (auto slots = slotsOf(*file.record, problem)) {
            scores = *slots;
            return;
        }
    }
    encrypter_.setAside(kSaveFile, problem);
}

bool LocalScoreDetails::saveLocally() {
    return encrypter_.encodeAndSave(engine::Json(scores), kSaveFile);
}

int LocalScoreDetails::gameFinished(int64_t score) {
    if (score <= 0) return kNotPlaced;
    int slot = 0;
    // Below every score it does not beat, equal ones included.
    while (slot < kSlots && scores[static_cast<std::size_t>(slot)] >= score) ++slot;
    // The search relies on descending order, which the insertion below preserves. With 900, 700,
    // 700, 0 and so on, a new 700 passes three slots, lands at index 3 and is answered as position
    // 4.
    if (slot == kSlots) return kNotPlaced;
    // Runs from the bottom up so that each score is copied before its slot is overwritten; the
    // last one drops out.
    for (int i = kSlots - 1; i > slot; --i) {
        scores[static_cast<std::size_t>(i)] = scores[static_cast<std::size_t>(i - 1)];
    }
    scores[static_cast<std::size_t>(slot)] = score;
    // The result is not checked: if writing fails, the score still stands in memory and its
    // position is returned.
    saveLocally();
    return slot + 1;
}

}  // namespace game
