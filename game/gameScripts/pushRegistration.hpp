#pragma once
// Registering the device with the push notification service, when the platform hands over the
// device's push token. Two listeners send the same request: start-up's, present from launch,
// which only logs the answer, and the notifications module's, which alerts the player when
// the service cannot be reached (see LocalNotifications).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/subscription.hpp"
#include "engine/net/http.hpp"
#include "engine/system/json.hpp"

namespace engine {
class Events;
}

namespace game {

class PushRegistration {
public:
    /// The service's registration path, after its address (a setting).
    static constexpr const char* kRegisterPath = "/json/1.3/registerDevice";
    /// device_type: 1 on iOS devices, 3 on all others.
    static constexpr int kDeviceTypeIos = 1;
    static constexpr int kDeviceTypeOther = 3;
    /// The service answers a status of a few dozen bytes; more than this is refused.
    static constexpr size_t kMaxAnswerBytes = 16u << 10;

    struct Settings {
        /// scheme://host[:port] of the push service.
        std::string serviceUrl;
        /// The application's code with the service.
        std::string applicationCode;
        /// The device's user-interface language preference as the platform reports it.
        std::string language;
        /// The platform's device id.
        std::string hwid;
        bool runningInIos = false;
        /// The device time zone's standard offset from UTC in seconds (getTimezoneOffset).
        std::function<int64_t()> timezoneOffset;
    };

    /// `http` must outlive this object.
    PushRegistration(engine::Http& http, Settings settings);
    /// Abandons requests in flight: their completions are not called.
    ~PushRegistration();
    PushRegistration(const PushRegistration&) = delete;
    PushRegistration& operator=(const PushRegistration&) = delete;

    /// The registration request for `token`: a POST of
    /// {"request": {application, push_token, language, hwid, timezone, device_type}} as JSON.
    engine::HttpRequest request(const std::string& token) const;
    /// Sends the request; `onDone` gets the answer (isError for a transport failure) from a
    /// later frame.
    void registerDevice(const std::string& token, std::function<void(const engine::HttpResponse&)> onDone);

    /// Registers the device with the token of a registration event's `data`; data without a
    /// token is logged and registers nothing. The answer is written to the log (the failure,
    /// or the status and the decoded reply) before `onAnswer`, if any, gets it.
    void registerFromEvent(const engine::Json& data, std::function<void(const engine::HttpResponse&)> onAnswer = {});

    /// Start-up's listener: registers the device on every push registration event of
    /// `events` and only logs the answer. Listens while the subscription lives.
    [[nodiscard]] engine::Subscription listenForRegistration(engine::Events& events);

private:
    static std::string tokenOf(const engine::Json& data);
    static void logAnswer(const engine::HttpResponse& response);

    engine::Http& http_;
    Settings settings_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace game
