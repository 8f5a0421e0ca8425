/*
 * Implements the clocks and the calendar conversions. Steady time is reported relative to the
 * construction of SystemClock, and FreezableClock subtracts the time spent frozen from its source.
 * setTimeZone() changes TZ for the whole process, which affects later local calendar conversions.
 */
#include "engine/core/clock.hpp"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace engine {

int64_t Clock::wallSeconds() const {
    int64_t ms = wallMillis();
    // Division truncates toward zero, so negative times are rounded down by hand: -1 ms gives
    // -(1000 / 1000) = -1, and -1000 ms gives -(1999 / 1000) = -1.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

namespace {
int64_t steadyMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

CalendarTime fromTm(const std::tm& t) {
    CalendarTime c;
    c.year = t.tm_year + 1900;
    c.month = t.tm_mon + 1;
    c.day = t.tm_mday;
    c.hour = t.tm_hour;
    c.minute = t.tm_min;
    c.second = t.tm_sec;
    c.weekday = t.tm_wday + 1;
    c.yearDay = t.tm_yday + 1;
    c.isDst = t.tm_isdst > 0;
    return c;
}

std::optional<std::string>& startZone() {
    static std::optional<std::string> zone;
    return zone;
}
bool& startZoneKnown() {
    static bool known = false;
    return known;
}
}  // namespace

SystemClock::SystemClock() : start_(steadyMillis()) {}

int64_t SystemClock::millis() const { return steadyMillis() - start_; }

int64_t SystemClock::wallMillis() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void FreezableClock::freeze() {
    if (frozen_) return;
    frozen_ = true;
    frozenAt_ = source_.millis();
}

void FreezableClock::thaw() {
    if (!frozen_) return;
    frozen_ = false;
    // The total grows over repeated freezes: a first freeze at 1000 thawed at 1600 adds 600, so
    // millis() continues from 1000.
    frozenFor_ += source_.millis() - frozenAt_;
}

CalendarTime utcCalendar(int64_t epochSeconds) {
    std::time_t t = static_cast<std::time_t>(epochSeconds);
    std::tm out{};
    gmtime_r(&t, &out);
    return fromTm(out);
}

CalendarTime localCalendar(int64_t epochSeconds) {
    std::time_t t = static_cast<std::time_t>(epochSeconds);
    std::tm out{};
    localtime_r(&t, &out);
    return fromTm(out);
}

int64_t localCalendarToEpoch(const CalendarTime& c) {
    std::tm t{};
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    t.tm_isdst = c.isDst ? 1 : 0;
    return static_cast<int64_t>(std::mktime(&t));
}

void setTimeZone(const std::string& tz) {
    // The starting TZ must be captured once, before the first change below overwrites it. If it
    // was unset, startZone() stays empty and restoring means unsetting it.
    if (!startZoneKnown()) {
        const char* now = std::getenv("TZ");
        if (now) startZone() = now;
        startZoneKnown() = true;
    }
    if (!tz.empty()) {
        setenv("TZ", tz.c_str(), 1);
    } else if (startZone()) {
        setenv("TZ", startZone()->c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    // localtime_r() is not required to reread TZ by itself.
    tzset();
}

}  // namespace engine
