/*
 * Turns the push section of a device profile into timed app events. The constructor only reads and
 * checks the settings; launched() then sets one timer for the registration, if there is a token,
 * and one per message. When a timer fires, a raise method dispatches the event, and the same
 * methods can be called directly to raise one at once.
 */
#include "engine/services/push_notifications.hpp"

#include "engine/core/events.hpp"
#include "engine/core/log.hpp"

namespace engine {

namespace {

constexpr int64_t kMaxDelayMs = 24LL * 3600 * 1000;

// The upper limit, 86,400,000 ms, fits an int, which is what lets the constructor read accepted
// values with get<int>(). Text, fractions and negative numbers are refused.
bool delayValue(const Json& v) {
    return v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() <= kMaxDelayMs;
}

}  // namespace

PushNotifications::PushNotifications(const Json& services, Timers& timers, Events& events)
    : timers_(timers), events_(events) {
    // Without a push section the token and the list of messages stay empty, so launched()
    // schedules nothing.
    if (!services.is_object() || !services.contains("push")) return;
    const Json& push = services["push"];
    if (!push.is_object()) {
        log("Device profile: services.push must be an object; ignored");
        return;
    }
    for (const auto& [key, value] : push.items()) {
        if (key == "token") {
            if (value.is_string()) {
                token_ = value.get<std::string>();
            } else {
                log("Device profile: services.push.token must be text; ignored");
            }
        } else if (key == "registrationDelayMs") {
            if (delayValue(value)) {
                registrationDelayMs_ = value.get<int>();
            } else {
                log("Device profile: services.push.registrationDelayMs must be a whole number of milliseconds "
                    "up to a day; ignored");
            }
        } else if (key == "messages") {
            if (!value.is_array()) {
                log("Device profile: services.push.messages must be a list; ignored");
                continue;
            }
            for (const Json& m : value) {
                if (!m.is_object() || !m.contains("delayMs") || !delayValue(m["delayMs"])) {
                    log("Device profile: services.push.messages: each needs a \"delayMs\" of up to a day; "
                        "one ignored");
                    // Drops this message alone; the ones after it are still read.
                    continue;
                }
                messages_.push_back({m["delayMs"].get<int>(), m.contains("data") ? m["data"] : Json::object()});
            }
        } else {
            log("Device profile: services.push." + key + " is not a setting of push notifications; ignored");
        }
    }
}

PushNotifications::~PushNotifications() {
    // The callbacks hold this and would otherwise call into a destroyed object.
    for (TimerHandle& t : timers_pending_) t.cancel();
}

void PushNotifications::launched() {
    if (launched_) return;
    launched_ = true;
    if (!token_.empty()) {
        timers_pending_.push_back(timers_.after(registrationDelayMs_, [this] { raiseRegistration(token_); }));
    }
    for (const Message& m : messages_) {
        // Holds its own copy of the data, so the event does not depend on messages_.
        timers_pending_.push_back(timers_.after(m.delayMs, [this, data = m.data] { raiseMessage(data); }));
    }
}

void PushNotifications::raiseRegistration(const std::string& token) {
    events_.dispatch(Event{kEventName, "remoteRegistration", Json{{"token", token}}});
}

void PushNotifications::raiseMessage(const Json& data) { events_.dispatch(Event{kEventName, "remote", data}); }

}  // namespace engine
