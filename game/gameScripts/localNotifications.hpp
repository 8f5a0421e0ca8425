#pragma once
// localNotifications: made once per launch at the end of start-up's configuration phase. It
// replaces the game's pending reminders with the week's three, timed to the weekly
// competition by the device's local week (Sunday 00:00 local time to the next), and one that
// fires if the game is not opened for ten days. It also listens to notification events: a
// push registration registers the device with the push service (alerting the player when the
// service cannot be reached), and a push message received while the game runs is shown.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/subscription.hpp"

namespace engine {
class Alerts;
class Events;
class LocalNotifications;
struct Event;
}  // namespace engine

namespace game {

class PushRegistration;

class LocalNotifications {
public:
    struct Reminder {
        int order;
        const char* key;  ///< the string table's key of its text
        int64_t target;   ///< seconds into the local week (Sunday 00:00)
    };
    static constexpr std::array<Reminder, 3> kWeeklyReminders{{
        {1, "EndweekNotification", 0 * 86400 + 12 * 3600},  // Sunday 12:00
        {2, "MondayNotification", 1 * 86400 + 13 * 3600},   // Monday 13:00
        {3, "MidweekNotification", 4 * 86400 + 18 * 3600},  // Thursday 18:00
    }};
    static constexpr const char* kTenDayKey = "10DayReminder";
    static constexpr int64_t kTenDaySeconds = 864000;
    static constexpr int64_t kWeekSeconds = 604800;
    static constexpr const char* kSound = "assets/sounds/notificationSfx.wav";

    static constexpr const char* kFailureTitle = "Notification Registration Failed";
    static constexpr const char* kFailureMessage =
        "An Error Contacting the Server has Occurred. Please try again later from the application settings.";

    /// What the module uses; every reference must outlive it.
    struct Services {
        engine::LocalNotifications& scheduler;
        engine::Events& events;
        engine::Alerts& alerts;
        PushRegistration& push;
        /// The game's clock (getUtcTime), read as local calendar time for the week position.
        std::function<int64_t()> getUtcTime;
        /// The player's text for a string key, in the language now active.
        std::function<std::string(const std::string&)> getString;
    };

    /// Schedules the reminders and installs the notification listener.
    explicit LocalNotifications(Services services);
    LocalNotifications(const LocalNotifications&) = delete;
    LocalNotifications& operator=(const LocalNotifications&) = delete;

    /// Seconds into the local week (Sunday 00:00 local time) of `utcTime`, read in the
    /// process's time zone.
    static int64_t weekPosition(int64_t utcTime);
    /// Seconds from week position `position` to the next `target` (0 when they are equal).
    static int64_t delayUntil(int64_t target, int64_t position);

private:
    void schedule();
    void onNotification(const engine::Event& event);

    Services services_;
    engine::Subscription listener_;
    // Lets a late answer of the push service find out that the module has gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace game
