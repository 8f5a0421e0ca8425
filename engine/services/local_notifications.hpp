#pragma once
// Stand-in for the phone's local notifications: the app schedules a notification after a
// delay, with an alert text and a sound, and can cancel all of its pending ones. As on a
// phone, the schedule outlives the process: it is kept in a schedule file in the documents
// directory. A notification that falls due while the app runs is delivered to it: a native
// alert with the text, the sound, and the app-wide event "notification" of type "local".
// One that fell due while the app was not running was the desktop's to show; it is dropped
// from the schedule at the next launch with a log line.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/timers.hpp"

namespace engine {

class Alerts;
class Audio;
class Clock;
class Events;
class Files;

struct ScheduledNotification {
    uint64_t id = 0;
    /// When it falls due: wall clock, milliseconds since the Unix epoch.
    int64_t fireAtMs = 0;
    std::string alert;
    /// A sound file relative to the resource folder (or absolute); empty: silent.
    std::string sound;
};

class LocalNotifications {
public:
    static constexpr const char* kScheduleFile = "notifications.json";
    /// A schedule holds a few entries of about 150 bytes; a larger file is not read.
    static constexpr size_t kMaxScheduleBytes = 1u << 20;
    /// The app-wide event a notification delivered while the app runs raises.
    static constexpr const char* kEventName = "notification";
    /// How often the schedule is checked while something is pending.
    static constexpr int kCheckIntervalMs = 1000;

    /// Reads the schedule file (a missing or unreadable one is an empty schedule). Every
    /// reference must outlive this object. `appTitle` is the title of delivered alerts.
    LocalNotifications(Files& files, Clock& clock, Timers& timers, Alerts& alerts, Audio& audio, Events& events,
                       std::string appTitle);
    ~LocalNotifications();
    LocalNotifications(const LocalNotifications&) = delete;
    LocalNotifications& operator=(const LocalNotifications&) = delete;

    /// Schedules a one-shot notification `delaySeconds` from now on the wall clock (a
    /// negative delay counts as 0) and saves the schedule. Answers its id.
    uint64_t schedule(int64_t delaySeconds, std::string alert, std::string sound);
    /// Cancels every pending notification of the app and saves the empty schedule.
    void cancelAll();
    /// What is pending, in order of scheduling.
    const std::vector<ScheduledNotification>& pending() const { return pending_; }
    /// Every notification delivered while this object lived, in order (tests, headless runs).
    const std::vector<ScheduledNotification>& delivered() const { return delivered_; }

private:
    void load();
    void save() const;
    void check();
    void deliver(const ScheduledNotification& n);
    void updateTimer();

    Files& files_;
    Clock& clock_;
    Timers& timers_;
    Alerts& alerts_;
    Audio& audio_;
    Events& events_;
    std::string appTitle_;
    std::vector<ScheduledNotification> pending_;
    std::vector<ScheduledNotification> delivered_;
    uint64_t nextId_ = 1;
    TimerHandle checkTimer_;
};

}  // namespace engine
