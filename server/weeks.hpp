#pragma once
// The weekly competition's calendar: weeks run from Monday 00:00 UTC to the next, numbered
// from the week that starts on Monday 3 December 2012 (week 0).

#include <cstdint>

namespace server {

constexpr int64_t kWeekEpoch = 1354492800;
constexpr int64_t kWeekLength = 604800;

/// The number of the week holding `time` (whole UTC seconds); rounds towards minus infinity.
constexpr int64_t weekOf(int64_t time) {
    const int64_t since = time - kWeekEpoch;
    return since >= 0 ? since / kWeekLength : -((-since + kWeekLength - 1) / kWeekLength);
}

/// The first second of week `week`.
constexpr int64_t weekStart(int64_t week) { return kWeekEpoch + week * kWeekLength; }

}  // namespace server
