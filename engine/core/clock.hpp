#pragma once
// Time enters the engine here and nowhere else. A normal run reads the system; tests and the
// headless runner use a VirtualClock that they advance by hand, so runs are deterministic.

#include <cstdint>
#include <string>

namespace engine {

/// The two clocks of the platform: a monotonic millisecond clock from start-up and the
/// device's wall clock.
class Clock {
public:
    virtual ~Clock() = default;
    /// Milliseconds since start-up; never goes backwards.
    virtual int64_t millis() const = 0;
    /// The device's wall clock in milliseconds since the Unix epoch (UTC).
    virtual int64_t wallMillis() const = 0;
    /// The wall clock in whole seconds since the Unix epoch, rounded down.
    int64_t wallSeconds() const;
};

/// Reads the system's steady and real-time clocks.
class SystemClock final : public Clock {
public:
    SystemClock();
    int64_t millis() const override;
    int64_t wallMillis() const override;

private:
    int64_t start_;
};

/// A clock that moves only when told to. Starts at 0 ms with a wall clock of
/// 2026-01-07 12:00:00 UTC (a Wednesday) unless set otherwise.
class VirtualClock final : public Clock {
public:
    static constexpr int64_t kDefaultWallMillis = 1767787200000;  // 2026-01-07 12:00:00 UTC

    int64_t millis() const override { return millis_; }
    int64_t wallMillis() const override { return wallStart_ + millis_; }
    /// Moves both clocks forward by `ms` (negative values are ignored).
    void advance(int64_t ms) {
        if (ms > 0) millis_ += ms;
    }
    /// Sets the wall clock so that it reads `epochMillis` now.
    void setWallMillis(int64_t epochMillis) { wallStart_ = epochMillis - millis_; }

private:
    int64_t millis_ = 0;
    int64_t wallStart_ = kDefaultWallMillis;
};

/// The app's clocks as a phone gives them to an app that can be sent to the background: the
/// millisecond clock of `source` that stands still while the app is frozen and goes on from
/// where it stopped when it is thawed, and the source's wall clock, which never stops.
class FreezableClock final : public Clock {
public:
    /// `source` must outlive this clock.
    explicit FreezableClock(const Clock& source) : source_(source) {}

    int64_t millis() const override { return (frozen_ ? frozenAt_ : source_.millis()) - frozenFor_; }
    int64_t wallMillis() const override { return source_.wallMillis(); }
    /// Stops the millisecond clock (does nothing when it is stopped already).
    void freeze();
    /// Starts it again from the value it stopped at.
    void thaw();
    bool frozen() const { return frozen_; }

private:
    const Clock& source_;
    bool frozen_ = false;
    int64_t frozenAt_ = 0;   // the source's millis when frozen
    int64_t frozenFor_ = 0;  // source milliseconds spent frozen so far
};

/// Calendar fields of a moment: month 1..12, day 1..31, weekday 1 (Sunday) .. 7 (Saturday),
/// yearDay 1..366, isDst as the time zone database says.
struct CalendarTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    int weekday = 5, yearDay = 1;
    bool isDst = false;
};

/// The calendar fields of `epochSeconds` in UTC.
CalendarTime utcCalendar(int64_t epochSeconds);
/// The calendar fields of `epochSeconds` in the process's local time zone (TZ).
CalendarTime localCalendar(int64_t epochSeconds);
/// Reads `fields` as a local date and time (daylight saving as given by `fields.isDst`) and
/// returns the moment in seconds since the epoch; the weekday and year day are ignored.
int64_t localCalendarToEpoch(const CalendarTime& fields);

/// Sets the process's time zone (a TZ value such as "Europe/Berlin" or "UTC-1"); an empty
/// name restores the zone the process started with. For tests and device profiles.
void setTimeZone(const std::string& tz);

}  // namespace engine
