#include "game/scripts/utcTime.hpp"

#include <cmath>
#include <limits>

#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"
#include "game/gameScripts/KumulosApi.hpp"
#include "game/scripts/networkConnection.hpp"

namespace game {

namespace {
// Rounds towards minus infinity, so that times before the week epoch land in the week that
// holds them rather than in the one after.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The backend's clock reads seconds since 1970; a number before that or past the end of the
// year 9999 is no time at all, and would throw the game's clock out of any range it can count.
constexpr double kLatestServerTime = 253402300799.0;
bool isServerTime(const engine::Json& answer) {
    if (!answer.is_number()) return false;
    const double seconds = answer.get<double>();
    return seconds >= 0.0 && seconds <= kLatestServerTime;
}
}  // namespace

UtcTime::UtcTime(engine::Clock& clock, engine::Timers& timers, NetworkConnection& network,
                 KumulosApi& api)
    : clock_(clock), timers_(timers), network_(network), api_(api) {}

UtcTime::~UtcTime() {
    *alive_ = false;
    networkCheck_.reset();
    noNetworkWait_.cancel();
}

int64_t UtcTime::getUtcTime() const {
    double millis = static_cast<double>(clock_.wallMillis()) + offsetMs_;
    return static_cast<int64_t>(std::floor(millis / 1000.0));
}

int64_t UtcTime::getLocalTime() const { return clock_.wallSeconds(); }

int64_t UtcTime::getTimezoneOffset() const {
    int64_t now = getLocalTime();
    engine::CalendarTime fields = engine::utcCalendar(now);
    // Read the UTC wall time as a local standard time: the difference is the zone's offset
    // without summer time.
    fields.isDst = false;
    return now - engine::localCalendarToEpoch(fields);
}

void UtcTime::syncTimeToServer(std::function<void()> onDone) {
    const int64_t startedMs = clock_.millis();
    const int64_t deviceMillis = clock_.wallMillis();

    networkCheck_ = network_.hasNetworkConnection(
        [this, startedMs, deviceMillis, onDone = std::move(onDone)](bool connected) {
            if (!connected) {
                noNetworkWait_ = timers_.after(kNoNetworkWaitMs, [onDone] {
                    if (onDone) onDone();
                });
                return;
            }
            askServerTime(startedMs, deviceMillis, onDone);
        });
}

void UtcTime::askServerTime(int64_t startedMs, int64_t deviceMillis, std::function<void()> onDone) {
    std::weak_ptr<bool> alive = alive_;
    api_.getServerTime([this, alive, startedMs, deviceMillis,
                        onDone = std::move(onDone)](const KsResult& result) {
        auto stillHere = alive.lock();
        if (!stillHere || !*stillHere) return;
        if (result && isServerTime(*result)) {
            // Offset = server time - half the round trip - device time at the request, in
            // milliseconds; whole-second answers are subtracted as integers to stay exact.
            double elapsedMs = static_cast<double>(clock_.millis() - startedMs);
            double server = result->get<double>();
            bool wholeSeconds = result->is_number_integer() && std::fabs(server) < 1.0e12;
            double difference =
                wholeSeconds ? static_cast<double>(result->get<int64_t>() * 1000 - deviceMillis)
                             : server * 1000.0 - static_cast<double>(deviceMillis);
            offsetMs_ = difference - elapsedMs / 2.0;
        } else {
            engine::log("Failed to get a time from the server");
        }
        if (onDone) onDone();
    });
}

int64_t UtcTime::getWeekNumFromUtcTime(int64_t utcTime) {
    // floor((time - epoch) / length) without forming time - epoch, which overflows for the
    // earliest times a stored profile may hold: with time = q * length + r and epoch =
    // e * length + s (0 <= r, s < length) it is q - e, one less when r < s.
    int64_t q = utcTime / kWeekLength;
    int64_t r = utcTime % kWeekLength;
    if (r < 0) {
        q -= 1;
        r += kWeekLength;
    }
    constexpr int64_t e = kWeekEpoch / kWeekLength;
    constexpr int64_t s = kWeekEpoch % kWeekLength;
    return q - e - (r < s ? 1 : 0);
}

int64_t UtcTime::getCurrentWeekNum() const { return getWeekNumFromUtcTime(getUtcTime()); }

int64_t UtcTime::mondayAtOrAfter(int64_t utcTime) {
    if (utcTime <= kWeekEpoch) return kWeekEpoch;
    // The smallest boundary at or after the time: a boundary itself maps to itself.
    int64_t weeks = floorDiv(utcTime - kWeekEpoch + kWeekLength - 1, kWeekLength);
    return kWeekEpoch + weeks * kWeekLength;
}

int64_t UtcTime::weekEndOf(int64_t utcTime) {
    if (utcTime < kWeekEpoch) return kWeekEpoch;
    // Weeks whose end lies past the largest time never end.
    constexpr int64_t kLastWeek = (std::numeric_limits<int64_t>::max() - kWeekEpoch) / kWeekLength - 1;
    const int64_t week = getWeekNumFromUtcTime(utcTime);
    if (week >= kLastWeek) return std::numeric_limits<int64_t>::max();
    return kWeekEpoch + (week + 1) * kWeekLength;
}

int64_t UtcTime::getNextMondayFromUtcTime(int64_t utcTime) const {
    return mondayAtOrAfter(utcTime == 0 ? getUtcTime() : utcTime);
}

int64_t UtcTime::getNextMonday() const { return getNextMondayFromUtcTime(0); }

}  // namespace game
