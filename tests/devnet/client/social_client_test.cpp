// The desktop's social client against the development network as a real process: the test
// player's login without a browser, and Post and Send going to the network.

#include <gtest/gtest.h>
#include <httplib.h>

#include <optional>

#include "engine/app/headless.hpp"
#include "engine/services/social_client.hpp"
#include "tests/fixtures/devnet_process.hpp"

using namespace engine;
using fixtures::DevnetProcess;

namespace {

// Runs the engine headless against a real network process and checks the events that come back for
// logins, requests and dialogs. A Rig holds one engine instance with a chosen test player and
// points its social client at the network's addresses. Its login and dialog helpers start a call,
// then pump frames until the callback fills an optional. The tests compare those events with the
// network's own record, fetched over HTTP, so the DevnetProcess has to stay alive while a Rig is
// in use.
struct Rig {
    explicit Rig(const DevnetProcess& devnet, const std::string& player = DevnetProcess::kAda,
                 std::optional<std::string> loginUrl = std::nullopt)
        : h({.device = [&] {
              DeviceProfile d = defaultDeviceProfile();
              d.environment = "device";
              d.platformName = "Linux";
              d.services = Json{{"social", {{"player", player}}}};
              return d;
          }()}) {
        h.start(nullptr);
        // Only the login address can be overridden; graph requests still go to the running
        // network.
        client().setLoginUrl(loginUrl.value_or(devnet.web()));
        client().setGraphUrl(devnet.graph());
    }
    SocialClient& client() { return h.platform().social(); }
    template <class F>
    bool until(F done) {
        // The wait is bounded by 300 frames, not by time, and ends early once the condition holds.
        // The condition is checked again afterwards, so an answer arriving in the last frame still
        // counts.
        for (int i = 0; i < 300 && !done(); ++i) h.frame();
        return done();
    }
    std::optional<SocialEvent> login() {
        std::optional<SocialEvent> got;
        client().login(DevnetProcess::kAppId, {"publish_actions"}, [&](const SocialEvent& e) { got = e; });
        // The result is dropped because a timeout already shows as an empty optional, which the
        // caller asserts on.
        until([&] { return got.has_value(); });
        return got;
    }
    std::optional<SocialEvent> dialog(const std::string& type, const SocialClient::Params& params, bool tapIt) {
        std::optional<SocialEvent> got;
        client().showDialog(type, params, [&](const SocialEvent& e) { got = e; });
        h.frame();
        // A missing button gives the same empty result as a callback that did not come in time.
        if (tapIt && !h.tapText(type == "feed" ? "Post" : "Send")) return std::nullopt;
        until([&] { return got.has_value(); });
        return got;
    }
    Headless h;
};

nlohmann::json record(const DevnetProcess& devnet) {
    httplib::Client web(devnet.web());
    return nlohmann::json::parse(web.Get("/devnet/record.json")->body);
}

}  // namespace

TEST(DevnetSocialClient, ATestPlayerLogsInThroughTheNetworkWithoutABrowser) {
    DevnetProcess devnet;
    Rig r(devnet);
    EXPECT_EQ(r.client().loginMode(), SocialClient::LoginMode::testPlayer);
    const auto e = r.login();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->phase, SocialEvent::Phase::login);
    EXPECT_FALSE(e->isError);
    EXPECT_EQ(e->expiration, r.h.platform().clock().wallSeconds() + 7200);
    EXPECT_TRUE(r.h.platform().actions().openedUrls().empty());

    std::optional<SocialEvent> me;
    r.client().request("me", "GET", {}, [&](const SocialEvent& ev) { me = ev; });
    ASSERT_TRUE(r.until([&] { return me.has_value(); }));
    EXPECT_FALSE(me->isError);
    EXPECT_NE(me->response.find(DevnetProcess::kAda), std::string::npos);
    // The login is still entry 0 although the "me" request came after it.
    EXPECT_EQ(record(devnet)[0]["kind"], "login");

    // A person the network does not know, and a network that is not there.
    Rig stranger(devnet, "42");
    const auto refused = stranger.login();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->phase, SocialEvent::Phase::loginFailed);
    EXPECT_FALSE(stranger.client().loggedIn());
    Rig away(devnet, DevnetProcess::kAda, "http://127.0.0.1:1");
    const auto unreachable = away.login();
    ASSERT_TRUE(unreachable);
    // Unlike the refusal above, an unreachable network reports the login phase with isError set,
    // so the phase alone does not tell success from failure.
    EXPECT_EQ(unreachable->phase, SocialEvent::Phase::login);
    EXPECT_TRUE(unreachable->isError);
}

TEST(DevnetSocialClient, PostAndSendGoToTheNetworkAndItsIdsAndRefusalsComeBack) {
    DevnetProcess devnet;
    Rig r(devnet);
    ASSERT_TRUE(r.login());

    const auto posted = r.dialog("feed", {{"name", "Quillow Bingo Final Result"}, {"description", "Ada came 1st"},
                                          {"link", devnet.web() + "/apps/application.php?id=1"}},
                                 true);
    ASSERT_TRUE(posted);
    EXPECT_TRUE(posted->didComplete);
    EXPECT_FALSE(posted->isError);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(posted->response.rfind(std::string("post_id=") + DevnetProcess::kAda + "_", 0), 0u) << posted->response;

    const auto sent = r.dialog("apprequests", {{"message", "Join Ada in Quillow Bingo"}}, true);
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->didComplete);
    EXPECT_EQ(sent->response.rfind("request=", 0), 0u);
    // Percent-encoded form of "&to[0]=", the first recipient.
    EXPECT_NE(sent->response.find("&to%5B0%5D="), std::string::npos) << sent->response;

    const auto entries = record(devnet);
    // The record lists the newest entry first: the invitation was sent after the post, yet it is
    // entry 0.
    EXPECT_EQ(entries[0]["kind"], "invite");
    EXPECT_EQ(entries[0]["details"]["message"], "Join Ada in Quillow Bingo");
    EXPECT_EQ(entries[1]["kind"], "post");
    EXPECT_EQ(entries[1]["details"]["description"], "Ada came 1st");
    EXPECT_EQ(posted->response, "post_id=" + entries[1]["details"]["post_id"].get<std::string>());

    // A story the network refuses: the game sees the network's error, not a made-up id.
    const auto refused = r.dialog("feed", {{"picture", "x"}}, true);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->isError);
    EXPECT_FALSE(refused->didComplete);
    EXPECT_NE(refused->response.find("\"code\":100"), std::string::npos) << refused->response;
    // The entries were fetched before the refused story, so an equal count shows that it left
    // nothing in the record.
    EXPECT_EQ(record(devnet).size(), entries.size());
}
