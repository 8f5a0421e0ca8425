/*
 * Turns fixed points of the local week into delays for the notification scheduler, and reacts to
 * notification events. Construction schedules everything first and then installs the listener,
 * which logs each event and acts on two types, a push registration and a received push message.
 */
#include "game/gameScripts/localNotifications.hpp"

#include "engine/core/clock.hpp"
#include "engine/core/events.hpp"
#include "engine/core/log.hpp"
#include "engine/services/local_notifications.hpp"
#include "engine/system/alerts.hpp"
#include "engine/system/json.hpp"
#include "game/gameScripts/pushRegistration.hpp"

namespace game {

LocalNotifications::LocalNotifications(Services services) : services_(std::move(services)) {
    schedule();
    listener_ = services_.events.on(engine::LocalNotifications::kEventName,
                                    [this](const engine::Event& e) { onNotification(e); });
}

int64_t LocalNotifications::weekPosition(int64_t utcTime) {
    const engine::CalendarTime t = engine::localCalendar(utcTime);
    // The calendar counts weekdays from 1 (Sunday); the week counts days from 0.
    return (t.weekday - 1) * 86400LL + t.hour * 3600LL + t.minute * 60LL + t.second;
}

int64_t LocalNotifications::delayUntil(int64_t target, int64_t position) {
    int64_t delay = target - position;
    // One added week is enough because both values lie within a single week. On Monday 13:00 the
    // Sunday noon target gives 43200 - 133200 = -90000, which becomes 514800.
    if (delay < 0) delay += kWeekSeconds;
    return delay;
}

void LocalNotifications::schedule() {
    const int64_t position = weekPosition(services_.getUtcTime());
    // Must come before the loop: it clears what earlier launches left pending, which would
    // otherwise fire beside the new set, and moves the ten-day reminder on from this launch.
    services_.scheduler.cancelAll();
    for (const Reminder& r : kWeeklyReminders) {
        const int64_t delay = delayUntil(r.target, position);
        engine::log("Setting notification " + std::to_string(r.order) + " for " + std::to_string(delay) +
                    " seconds time");
        services_.scheduler.schedule(delay, services_.getString(r.key), kSound);
    }
    services_.scheduler.schedule(kTenDaySeconds, services_.getString(kTenDayKey), kSound);
}

void LocalNotifications::onNotification(const engine::Event& event) {
    const engine::Json whole{{"name", event.name}, {"type", event.type}, {"data", event.data}};
    engine::log("Notification event: " + whole.dump());
    if (event.type == "remoteRegistration") {
        services_.push.registerFromEvent(event.data, [this, alive = std::weak_ptr<bool>(alive_)](
                                                         const engine::HttpResponse& response) {
            const auto a = alive.lock();
            // The answer may come after this object is gone, so services_ is used only past this
            // check. Success stays silent.
            if (!a) return;
            if (response.isError) {
                services_.alerts.show({.title = kFailureTitle, .message = kFailureMessage, .buttons = {"OK"}});
            }
        });
    } else if (event.type == "remote") {
        services_.alerts.show({.title = "remote", .message = event.data.dump(), .buttons = {"OK"}});
    }
}

}  // namespace game
