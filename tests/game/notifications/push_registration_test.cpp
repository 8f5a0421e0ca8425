// Registering the device with the push service, over loopback against a real local server:
// the request's exact shape, both listeners, the failure alert, and push messages shown.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/app/headless.hpp"
#include "engine/core/log.hpp"
#include "engine/services/services.hpp"
#include "engine/system/json.hpp"
#include "game/gameScripts/localNotifications.hpp"
#include "game/gameScripts/pushRegistration.hpp"
#include "tests/fixtures/loopback_http_server.hpp"
#include "tests/fixtures/pump_http.hpp"
#include "tests/fixtures/raw_tcp_server.hpp"

namespace {

using engine::Json;
using game::LocalNotifications;
using game::PushRegistration;

// The tests pass only a base address as the service URL; the request is expected to arrive at this
// path below it.
constexpr const char* kPath = "/json/1.3/registerDevice";
constexpr const char* kCode = "FPNQL-PZH5X";

// Fixed values that come back in the expected request body: the offset callback's 3600 becomes
// "timezone", and the ios flag decides "device_type".
PushRegistration::Settings settingsFor(const std::string& url, bool ios) {
    return {.serviceUrl = url,
            .applicationCode = kCode,
            .language = "fr-CA",
            .hwid = "device-0042",
            .runningInIos = ios,
            .timezoneOffset = [] { return int64_t{3600}; }};
}

// A headless platform with the notifications module loaded against `url`.
struct Rig {
    // The platform is started before the module is created, and the module gets references to the
    // platform's services and to push. getString answers with the key itself, so no text table is
    // needed.
    explicit Rig(const std::string& url, bool ios = false) : push(h.platform().http(), settingsFor(url, ios)) {
        h.start(nullptr);
        engine::Platform& p = h.platform();
        module.emplace(LocalNotifications::Services{.scheduler = p.services().localNotifications(),
                                                    .events = p.events(),
                                                    .alerts = p.alerts(),
                                                    .push = push,
                                                    .getUtcTime = [&p] { return p.clock().wallSeconds(); },
                                                    .getString = [](const std::string& k) { return k; }});
    }
    // Goes through the platform's push service, so the token reaches the listeners as a
    // registration event and not by a direct call to PushRegistration.
    void raise(const std::string& token) { h.platform().services().push().raiseRegistration(token); }
    bool pumpUntil(const std::function<bool()>& done) { return fixtures::pumpUntil(h.platform().http(), done); }
    const std::vector<engine::AlertOptions>& alerts() { return h.platform().alerts().history(); }

    // The order of these members matters: push is built from h, and the module refers to both.
    // Destruction runs the other way, so the module goes first and never outlives what it refers
    // to.
    engine::Headless h;
    PushRegistration push;
    std::optional<LocalNotifications> module;
};

TEST(PushRegistration, TheRequestCarriesExactlyTheRegistrationMembersAndHeaders) {
    struct Case {
        bool ios;
        int deviceType;
    };
    // The two platforms differ in one member of the request only: device_type is 1 for iOS and 3
    // otherwise.
    for (const Case& c : {Case{false, 3}, Case{true, 1}}) {
        SCOPED_TRACE(c.ios ? "iOS" : "other");
        fixtures::LoopbackHttpServer server;
        server.reply(kPath, {.status = 200, .body = R"({"status_code":200,"response":null})",
                             .contentType = "application/json"});
        Rig rig(server.url(""), c.ios);
        engine::LogCapture cap;
        rig.raise("0f1e2d3c4b5a");
        // The request runs while the HTTP client is pumped, so the test waits for the log line of
        // the answer. By then the server has recorded the request.
        ASSERT_TRUE(rig.pumpUntil([&] { return cap.contains("Push registration answer"); }));

        const auto got = server.requests();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].method, "POST");
        EXPECT_EQ(got[0].path, kPath);
        EXPECT_EQ(got[0].header("Content-Type"), "application/json");
        EXPECT_EQ(got[0].header("Accept-Language"), "en-US");
        const std::optional<Json> body = engine::parseJson(got[0].body);
        ASSERT_TRUE(body);
        ASSERT_TRUE(body->is_object());
        // The body has a single member, "request", that wraps the registration data. Comparing
        // that whole object below also fails on an extra member, not just on a missing or wrong
        // one.
        EXPECT_EQ(body->size(), 1u);
        const Json expected{{"application", kCode}, {"push_token", "0f1e2d3c4b5a"}, {"language", "fr-CA"},
                            {"hwid", "device-0042"},  {"timezone", 3600},               {"device_type", c.deviceType}};
        EXPECT_EQ((*body)["request"], expected);
        EXPECT_TRUE(rig.alerts().empty());
        EXPECT_TRUE(cap.contains(R"(Notification event: {"data":{"token":"0f1e2d3c4b5a"},"name":"notification","type":"remoteRegistration"})"));
    }
}

// Tests both sides of the size limit: an answer of exactly 16384 bytes is accepted, and one byte
// more makes the registration fail.
TEST(PushRegistration, AnAnswerPastItsLimitIsAFailedRegistration) {
    for (size_t extra : {size_t{0}, size_t{1}}) {
        SCOPED_TRACE(extra);
        fixtures::LoopbackHttpServer server;
        std::string body = R"({"status_code":200,"response":null})";
        // Trailing spaces keep the JSON valid, so size is the only difference between the runs.
        // The text itself has 35 bytes, so 16349 spaces reach the limit and extra adds one more.
        body += std::string(game::PushRegistration::kMaxAnswerBytes - body.size() + extra, ' ');
        server.reply(kPath, {.status = 200, .body = body, .contentType = "application/json"});
        Rig rig(server.url(""), false);
        engine::LogCapture cap;
        rig.raise("0f1e2d3c4b5a");
        // Waits for the part that the success and failure lines share, so the wait ends whichever
        // comes; the counts below tell them apart.
        ASSERT_TRUE(rig.pumpUntil([&] { return cap.contains("Push registration"); }));
        EXPECT_EQ(cap.count("Push registration answer: status 200"), extra ? 0 : 1) << cap.text();
        EXPECT_EQ(cap.count("Push registration failed: response body larger than 16384 bytes"), extra ? 1 : 0)
            << cap.text();
    }
}

TEST(PushRegistration, ARefusedConnectionAlertsThePlayerOnce) {
    // Nothing listens on this port, so the connection fails without any answer.
    const std::string url = "http://127.0.0.1:" + std::to_string(fixtures::closedLoopbackPort());
    Rig rig(url);
    rig.raise("abc");
    ASSERT_TRUE(rig.pumpUntil([&] { return !rig.alerts().empty(); }));
    // The wait ends at the first alert; the extra time gives a second one the chance to appear
    // before the count.
    rig.h.advance(100);
    ASSERT_EQ(rig.alerts().size(), 1u);
    EXPECT_EQ(rig.alerts()[0].title, "Notification Registration Failed");
    EXPECT_EQ(rig.alerts()[0].message,
              "An Error Contacting the Server has Occurred. Please try again later from the application settings.");
    EXPECT_EQ(rig.alerts()[0].buttons, (std::vector<std::string>{"OK"}));
}

TEST(PushRegistration, AnErrorStatusIsAnAnswerNotAFailure) {
    fixtures::LoopbackHttpServer server;
    // The body is not JSON either. Any HTTP answer counts as contact with the service, so the
    // status is logged and the player sees no alert.
    server.reply(kPath, {.status = 500, .body = "oops"});
    Rig rig(server.url(""));
    engine::LogCapture cap;
    rig.raise("abc");
    ASSERT_TRUE(rig.pumpUntil([&] { return cap.contains("Push registration answer: status 500"); }));
    EXPECT_TRUE(rig.alerts().empty());
}

// The module listens for registrations by itself, and listenForRegistration adds a second
// listener. One token therefore leads to two requests or, with the service down, to two logged
// failures but a single alert.
TEST(PushRegistration, BothListenersSendTheSameRequestAndStartUpsOnlyLogs) {
    for (bool serviceUp : {true, false}) {
        SCOPED_TRACE(serviceUp ? "service up" : "service down");
        fixtures::LoopbackHttpServer server;
        server.reply(kPath, {.status = 200, .body = "{}", .contentType = "application/json"});
        const std::string url =
            serviceUp ? server.url("") : "http://127.0.0.1:" + std::to_string(fixtures::closedLoopbackPort());
        Rig rig(url);
        engine::Subscription startUp = rig.push.listenForRegistration(rig.h.platform().events());
        engine::LogCapture cap;
        rig.raise("feedface");
        if (serviceUp) {
            ASSERT_TRUE(rig.pumpUntil([&] { return server.count(kPath) == 2; }));
            const auto got = server.requests();
            // The bodies must be equal, so it does not matter which listener's request arrived
            // first.
            EXPECT_EQ(got[0].body, got[1].body);
            EXPECT_TRUE(rig.alerts().empty());
        } else {
            // Waiting for both failures matters: stopping at the first could miss an alert that
            // the second one raises wrongly.
            ASSERT_TRUE(rig.pumpUntil([&] { return cap.count("Push registration failed") == 2; }));
            rig.h.advance(100);
            EXPECT_EQ(rig.alerts().size(), 1u) << "only the module's listener alerts";
        }
    }
}

TEST(PushRegistration, ARegistrationWithoutATokenSendsNothing) {
    fixtures::LoopbackHttpServer server;
    Rig rig(server.url(""));
    engine::Subscription startUp = rig.push.listenForRegistration(rig.h.platform().events());
    engine::LogCapture cap;
    // Dispatched directly because raise takes only a string, and this case needs a token that is a
    // number.
    rig.h.platform().events().dispatch(engine::Event{"notification", "remoteRegistration", Json{{"token", 7}}});
    rig.raise("");
    rig.h.advance(200);
    EXPECT_EQ(server.count(kPath), 0);
    // Two bad registrations, one with a number and one with an empty text, each reach two
    // listeners, which makes four lines.
    EXPECT_EQ(cap.count("without a device token"), 4);
}

TEST(PushRegistration, APushMessageIsShownAsTheRemoteAlert) {
    fixtures::LoopbackHttpServer server;
    Rig rig(server.url(""));
    engine::LogCapture cap;
    rig.h.platform().services().push().raiseMessage(Json{{"custom", {{"week", 684}}}});
    // The alert is there as soon as raiseMessage returns, so nothing is pumped first. Its message
    // is the payload written as compact JSON.
    ASSERT_EQ(rig.alerts().size(), 1u);
    EXPECT_EQ(rig.alerts()[0].title, "remote");
    EXPECT_EQ(rig.alerts()[0].message, R"({"custom":{"week":684}})");
    EXPECT_EQ(rig.alerts()[0].buttons, (std::vector<std::string>{"OK"}));
    EXPECT_TRUE(cap.contains("Notification event: "));
    EXPECT_EQ(server.count(kPath), 0);
}

TEST(PushRegistration, TheProfilesTokenIsRegisteredAfterTheModuleLoads) {
    fixtures::LoopbackHttpServer server;
    server.reply(kPath, {.status = 200, .body = "{}", .contentType = "application/json"});
    engine::DeviceProfile d = engine::defaultDeviceProfile();
    // The platform raises this registration itself, 1000 ms after the start. Rig cannot be used
    // here because it builds its Headless without a profile of its own.
    d.services = Json{{"push", {{"token", "from-the-profile"}, {"registrationDelayMs", 1000}}}};
    engine::Headless h({.device = d});
    PushRegistration push(h.platform().http(), settingsFor(server.url(""), false));
    engine::Subscription startUp = push.listenForRegistration(h.platform().events());
    h.start(nullptr);
    engine::Platform& p = h.platform();
    // Created after the start but before virtual time moves, so the module is listening when the
    // delay runs out.
    LocalNotifications module({.scheduler = p.services().localNotifications(),
                               .events = p.events(),
                               .alerts = p.alerts(),
                               .push = push,
                               .getUtcTime = [&p] { return p.clock().wallSeconds(); },
                               .getString = [](const std::string& k) { return k; }});
    // Passes the 1000 ms delay; the two requests then expected come from the start-up listener and
    // the module.
    h.advance(1100);
    ASSERT_TRUE(fixtures::pumpUntil(p.http(), [&] { return server.count(kPath) == 2; }));
    EXPECT_NE(server.requests()[0].body.find("from-the-profile"), std::string::npos);
}

}  // namespace
