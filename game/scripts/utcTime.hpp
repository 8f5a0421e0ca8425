#pragma once
// The game's clock: the device clock corrected by an offset learned once from the backend,
// so that every player agrees on when a week ends, plus the week arithmetic of the weekly
// competition. Times are whole seconds since the Unix epoch, UTC.

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/timers.hpp"
#include "engine/net/probe.hpp"

namespace engine {
class Clock;
}  // namespace engine

namespace game {

class KumulosApi;
class NetworkConnection;

class UtcTime {
public:
    /// Monday 3 December 2012, 00:00:00 UTC: week 0 starts here.
    static constexpr int64_t kWeekEpoch = 1354492800;
    static constexpr int64_t kWeekLength = 604800;
    /// How long start-up waits before going on when the backend cannot be reached.
    static constexpr int kNoNetworkWaitMs = 500;

    /// Every reference must outlive this object.
    UtcTime(engine::Clock& clock, engine::Timers& timers, NetworkConnection& network,
            KumulosApi& api);
    ~UtcTime();
    UtcTime(const UtcTime&) = delete;
    UtcTime& operator=(const UtcTime&) = delete;

    /// The device clock plus the offset, rounded down: the game's "now".
    int64_t getUtcTime() const;
    /// The device clock, rounded down, without the offset.
    int64_t getLocalTime() const;
    /// The device time zone's standard offset from UTC in seconds, positive east of
    /// Greenwich; summer time is not included.
    int64_t getTimezoneOffset() const;

    /// Learns the offset from the backend's clock (half the round trip counts as the
    /// answer's travel time), then calls `onDone` (may be empty). Without a connection,
    /// `onDone` runs 500 ms after the network check's answer and the offset stays 0. Returns
    /// at once; the network check answers on a later frame.
    void syncTimeToServer(std::function<void()> onDone);
    /// Seconds (with fractions) added to the device clock; 0 until a sync succeeded.
    double clockOffset() const { return offsetMs_ / 1000.0; }

    /// The number of the week that holds `utcTime` (negative before the week epoch).
    static int64_t getWeekNumFromUtcTime(int64_t utcTime);
    int64_t getCurrentWeekNum() const;
    /// The first week boundary not earlier than `utcTime` (never before the week epoch);
    /// a boundary is its own.
    static int64_t mondayAtOrAfter(int64_t utcTime);
    /// The end of the week that holds `utcTime`: the first week boundary strictly after it
    /// (never before the week epoch). A time on a boundary is the first second of its week,
    /// which therefore ends one week later; the week is over once the clock reaches this.
    /// Every end of a weekly best is worked out here.
    static int64_t weekEndOf(int64_t utcTime);
    /// mondayAtOrAfter(utcTime), where 0 stands for now.
    int64_t getNextMondayFromUtcTime(int64_t utcTime) const;
    int64_t getNextMonday() const;

private:
    // Step 3 of the sync, once the network check found a connection.
    void askServerTime(int64_t startedMs, int64_t deviceMillis, std::function<void()> onDone);

    engine::Clock& clock_;
    engine::Timers& timers_;
    NetworkConnection& network_;
    KumulosApi& api_;
    double offsetMs_ = 0.0;
    engine::PendingProbe networkCheck_;
    engine::TimerHandle noNetworkWait_;
    // Lets a late answer of the backend find out that this object has gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace game
