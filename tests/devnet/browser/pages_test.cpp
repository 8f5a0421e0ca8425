// The development network's pages in a real browser (headless Chromium): the login page sends
// the browser back to the game's loopback port with a token, and the Like button changes the
// page fan answer.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <optional>

#include "engine/app/headless.hpp"
#include "engine/services/social_client.hpp"
#include "engine/system/platform_actions.hpp"
#include "tests/fixtures/devnet_process.hpp"
#include "tests/fixtures/headless_browser.hpp"

using namespace engine;
using fixtures::DevnetProcess;
using fixtures::HeadlessBrowser;

TEST(DevnetInBrowser, ClickingAPersonLogsTheGameInAndClickingLikeChangesTheFanAnswer) {
    if (HeadlessBrowser::program().empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
    DevnetProcess devnet;
    DeviceProfile device = defaultDeviceProfile();
    device.environment = "device";
    device.platformName = "Linux";
    // The browser takes real time; the game's frames run on its virtual clock meanwhile.
    device.services = Json{{"social", {{"login", "browser"}, {"loginTimeoutMs", 24 * 3600 * 1000}}}};
    Headless h({.device = device});
    h.start(nullptr);
    SocialClient& client = h.platform().social();
    client.setLoginUrl(devnet.web());
    client.setGraphUrl(devnet.graph());

    std::optional<SocialEvent> got;
    client.login(DevnetProcess::kAppId, {"publish_actions"}, [&](const SocialEvent& e) { got = e; });
    ASSERT_EQ(h.platform().actions().openedUrls().size(), 1u);
    const std::string loginPage = h.platform().actions().openedUrls()[0];

    HeadlessBrowser browser;
    ASSERT_TRUE(browser.open(loginPage));
    const auto names = browser.evaluate("document.querySelectorAll('button.person').length");
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, 30);
    ASSERT_TRUE(browser.evaluate(std::string("document.getElementById('player-") + DevnetProcess::kBruno +
                                 "').click(), true"));
    // The game answers the browser from its own frames, pumped until the browser has come
    // back (a bound on the wait, not a delay).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!got && std::chrono::steady_clock::now() < deadline) h.frame();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->phase, SocialEvent::Phase::login);
    ASSERT_TRUE(browser.waitForLoad());
    EXPECT_EQ(browser.location().rfind("http://127.0.0.1:" , 0), 0u);
    EXPECT_NE(browser.location().find("/login?"), std::string::npos);
    const auto shown = browser.evaluate("document.querySelector('h1').textContent");
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, "Logged in");

    std::optional<SocialEvent> me;
    client.request("me", "GET", {}, [&](const SocialEvent& e) { me = e; });
    for (int i = 0; i < 300 && !me; ++i) h.frame();
    ASSERT_TRUE(me);
    EXPECT_NE(me->response.find(DevnetProcess::kBruno), std::string::npos);

    // The like page knows the browser's person from the login; a click on Like likes the page.
    httplib::Client graph(devnet.graph());
    const std::string fan = "/fql?q=SELECT%20page_id%20FROM%20page_fan%20WHERE%20uid=me()%20AND%20page_id='" +
                            std::string(DevnetProcess::kGamePageId) + "'&access_token=" + client.accessToken();
    EXPECT_EQ(graph.Get(fan)->body.find(DevnetProcess::kGamePageId), std::string::npos);
    ASSERT_TRUE(browser.open(devnet.web() + "/m/" + DevnetProcess::kGamePageId));
    const auto who = browser.evaluate("document.body.textContent.includes('as Bruno Okafor')");
    ASSERT_TRUE(who);
    EXPECT_EQ(*who, true);
    ASSERT_TRUE(browser.evaluate("document.getElementById('like').click(), true"));
    ASSERT_TRUE(browser.waitForLoad());
    const auto count = browser.evaluate("document.getElementById('like-count').textContent");
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, "1 person likes this");
    EXPECT_NE(graph.Get(fan)->body.find(DevnetProcess::kGamePageId), std::string::npos);
}
