/*
 * Builds a JSON registration request around a push token, posts it and logs the answer. A
 * remoteRegistration event leads to registerFromEvent, which takes the token from the event's data
 * and passes it to registerDevice; the answer then goes through logAnswer before any handler of
 * the caller. Completions share a flag with the object, so an answer arriving after its
 * destruction is dropped.
 */
#include "game/gameScripts/pushRegistration.hpp"

#include "engine/core/events.hpp"
#include "engine/core/log.hpp"
#include "engine/services/push_notifications.hpp"
#include "engine/system/json.hpp"
#include "game/scripts/TablePrinter.hpp"

namespace game {

PushRegistration::PushRegistration(engine::Http& http, Settings settings)
    : http_(http), settings_(std::move(settings)) {}

PushRegistration::~PushRegistration() { *alive_ = false; }

engine::HttpRequest PushRegistration::request(const std::string& token) const {
    // The offset is read anew for each request. With no function set, 0 is sent, because calling
    // an empty std::function would throw.
    const engine::Json body{
        {"request",
         {{"application", settings_.applicationCode},
          {"push_token", token},
          {"language", settings_.language},
          {"hwid", settings_.hwid},
          {"timezone", settings_.timezoneOffset ? settings_.timezoneOffset() : 0},
          {"device_type", settings_.runningInIos ? kDeviceTypeIos : kDeviceTypeOther}}}};
    return engine::HttpRequest{.method = "POST",
                               .url = settings_.serviceUrl + kRegisterPath,
                               .headers = {{"Content-Type", "application/json"}, {"Accept-Language", "en-US"}},
                               .body = body.dump(),
                               .maxBodyBytes = kMaxAnswerBytes};
}

void PushRegistration::registerDevice(const std::string& token,
                                      std::function<void(const engine::HttpResponse&)> onDone) {
    // The completion captures the flag weakly instead of this, so it can find out that the object
    // is gone without touching it.
    http_.send(request(token), [alive = std::weak_ptr<bool>(alive_), onDone = std::move(onDone)](
                                   const engine::HttpResponse& response) {
        const auto a = alive.lock();
        if (!a || !*a) return;
        if (onDone) onDone(response);
    });
}

engine::Subscription PushRegistration::listenForRegistration(engine::Events& events) {
    // The handler holds a bare this, so the subscription must end before this object does.
    return events.on(engine::PushNotifications::kEventName, [this](const engine::Event& e) {
        if (e.type == "remoteRegistration") registerFromEvent(e.data);
    });
}

void PushRegistration::registerFromEvent(const engine::Json& data,
                                         std::function<void(const engine::HttpResponse&)> onAnswer) {
    const std::string token = tokenOf(data);
    if (token.empty()) {
        engine::log("Push registration without a device token: not registered");
        return;
    }
    registerDevice(token, [onAnswer = std::move(onAnswer)](const engine::HttpResponse& response) {
        logAnswer(response);
        if (onAnswer) onAnswer(response);
    });
}

std::string PushRegistration::tokenOf(const engine::Json& data) {
    // The checks run from the outside in, so the key is looked up only in an object that has it. A
    // numeric token such as 42 yields the empty string, which registerFromEvent treats as no
    // token.
    if (!data.is_object() || !data.contains("token") || !data["token"].is_string()) return {};
    return data["token"].get<std::string>();
}

void PushRegistration::logAnswer(const engine::HttpResponse& response) {
    if (response.isError) {
        engine::log("Push registration failed: " + response.errorMessage);
        return;
    }
    engine::log("Push registration answer: status " + std::to_string(response.status));
    // A body that does not parse as JSON leaves just the status line in the log.
    if (std::optional<engine::Json> reply = engine::parseJson(response.body)) {
        TablePrinter::printTable(*reply, "pushRegistration");
    }
}

}  // namespace game
