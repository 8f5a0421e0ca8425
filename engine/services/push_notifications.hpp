#pragma once
// Stand-in for the phone's push notifications. On a phone the platform registers the app with
// its push provider at launch and later hands over the device's push token; push messages
// then arrive while the app runs. Here the device profile says what happens, and the events
// reach the app as on a phone: the app-wide event "notification" of type
// "remoteRegistration" (data: {"token": ...}) or of type "remote" (data: the message's data).
//
// Device profile, member "services" -> "push" (every key optional):
//   "token": text                     the device token; without it no registration happens
//   "registrationDelayMs": number     after the app's start event (default 2000)
//   "messages": [ { "delayMs": number, "data": {...} }, ... ]
//                                     push messages, each that long after the start event
// Unknown keys are logged once.

#include <string>
#include <vector>

#include "engine/core/timers.hpp"
#include "engine/system/json.hpp"

namespace engine {

class Events;

class PushNotifications {
public:
    static constexpr const char* kEventName = "notification";
    static constexpr int kDefaultRegistrationDelayMs = 2000;

    /// `services` is the device profile's "services" member. The references must outlive this.
    PushNotifications(const Json& services, Timers& timers, Events& events);
    ~PushNotifications();
    PushNotifications(const PushNotifications&) = delete;
    PushNotifications& operator=(const PushNotifications&) = delete;

    /// The app has started: schedules the registration and messages the profile asks for
    /// (once; later calls do nothing).
    void launched();
    /// Raises a registration event carrying `token` now.
    void raiseRegistration(const std::string& token);
    /// Raises a push message event carrying `data` now.
    void raiseMessage(const Json& data);

    /// The token the profile gives (empty: none).
    const std::string& profileToken() const { return token_; }

private:
    struct Message {
        int delayMs = 0;
        Json data;
    };

    Timers& timers_;
    Events& events_;
    std::string token_;
    int registrationDelayMs_ = kDefaultRegistrationDelayMs;
    std::vector<Message> messages_;
    std::vector<TimerHandle> timers_pending_;
    bool launched_ = false;
};

}  // namespace engine
