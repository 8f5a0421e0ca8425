// The desktop's login in the system browser: the login page opened with a loopback redirect,
// and a test client in the browser's place answering on that port.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <optional>

#include "engine/app/headless.hpp"
#include "engine/net/url.hpp"
#include "engine/services/social_client.hpp"
#include "engine/system/platform_actions.hpp"

using namespace engine;

namespace {

constexpr const char* kAppId = "464535981826139";
constexpr const char* kLoginPage = "http://127.0.0.1:8089";

// The services entry is what selects the browser login; the last test shows that a headless run
// without one stays with scripted logins. The timeout is in milliseconds, and its default of a
// minute leaves room for tests that answer at once, so only a test passing a shorter value sees
// the wait run out.
DeviceProfile browserDevice(int64_t timeoutMs = 60000) {
    DeviceProfile d = defaultDeviceProfile();
    d.environment = "device";
    d.platformName = "Linux";
    d.services = Json{{"social", {{"login", "browser"}, {"loginTimeoutMs", timeoutMs}}}};
    return d;
}

// A connection to the redirect port, or -1 when nothing listens there.
int connectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // The kernel completes a connection to a listening socket before the program accepts it, so
    // this succeeds even though no frame has run yet. That lets one thread play both browser and
    // game, and it makes -1 a direct sign that the port is closed.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    timeval tv{5, 0};  // a guard only: the answer is written before the test reads it
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

// Collects bytes until the other side closes the connection (recv gives 0) or the read fails or
// times out (-1). It does not parse the HTTP answer, so the end of the response is simply the end
// of the stream.
std::string readAll(int fd) {
    std::string out;
    char buf[1024];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
}

// One headless runner with one login in progress. Call login() before answer(), which needs the
// port found there. The login callback holds a pointer to the Rig, so the object has to stay in
// place while a login waits.
struct Rig {
    explicit Rig(int64_t timeoutMs = 60000) : h({.device = browserDevice(timeoutMs)}) {
        h.start(nullptr);
        client().setLoginUrl(kLoginPage);
    }
    SocialClient& client() { return h.platform().social(); }

    // Starts a login and reads the address the browser was sent to.
    void login() {
        client().login(kAppId, {"publish_actions"}, [this](const SocialEvent& e) { got = e; });
        const auto& opened = h.platform().actions().openedUrls();
        // ASSERT macros return from the enclosing function, so this method is void and hands its
        // results over in fields. A failure here leaves login() but not the calling test, and port
        // then keeps its 0.
        ASSERT_EQ(opened.size(), 1u);
        url = opened.back();
        const std::string prefix = std::string(kLoginPage) + "/dialog/oauth?";
        // rfind with start position 0 can match only at the very beginning, so a result of 0 means
        // that the address starts with the prefix.
        ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
        const auto fields = formDecode(url.substr(prefix.size()));
        ASSERT_TRUE(fields);
        for (const auto& [k, v] : *fields) query[k] = v;
        // Copied because the client reports port 0 once the login has ended, while the tests still
        // need the old number to check that nobody listens there.
        port = client().redirectPort();
        ASSERT_GT(port, 0);
    }
    // What the browser does when the login page sends it back: a GET of `target`.
    std::string answer(const std::string& target) {
        const int fd = connectTo(port);
        if (fd < 0) return "(refused)";
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html\r\n\r\n";
        send(fd, request.data(), request.size(), 0);
        // The request is handled while frames run. The loop stops as soon as the login ends; a
        // request that does not end it, like the 404 case, uses up all 50 frames.
        for (int i = 0; i < 50 && !got; ++i) h.frame();
        const std::string response = readAll(fd);
        close(fd);
        return response;
    }

    Headless h;
    std::optional<SocialEvent> got;
    std::string url;
    std::map<std::string, std::string> query;
    int port = 0;
};

}  // namespace

TEST(SocialBrowserLogin, OpensTheLoginPageWithALoopbackRedirectAndAnUnguessableState) {
    Rig a, b;
    a.login();
    b.login();
    EXPECT_EQ(a.query["client_id"], kAppId);
    EXPECT_EQ(a.query["scope"], "publish_actions");
    EXPECT_EQ(a.query["redirect_uri"], "http://127.0.0.1:" + std::to_string(a.port) + SocialClient::kRedirectPath);
    EXPECT_EQ(a.query["state"].size(), 32u);
    // Both runners have the same seed: the state must not come from the game's generator.
    EXPECT_NE(a.query["state"], b.query["state"]);
    // Opening the page must not report anything by itself: the event comes only with an answer or
    // a timeout.
    EXPECT_FALSE(a.got);
}

TEST(SocialBrowserLogin, EveryAnswerEndsTheLoginAndClosesThePort) {
    struct Case {
        const char* what;
        std::string query;  // "{S}" stands for the login's state
        SocialEvent::Phase phase;
        bool loggedIn;
        const char* page;
    };
    // The page column tells whether the request was acceptable, not whether the player is logged
    // in: a cancel or an error carrying the right state still gets 200, while a bad state, token
    // or lifetime gets 400. The last token decodes to "a b<script>", and "%zz" is no valid escape.
    const Case cases[] = {
        {"a good answer", "access_token=DNtok3n&expires_in=600&state={S}", SocialEvent::Phase::login, true, "200 OK"},
        {"a wrong state", "access_token=DNtok3n&expires_in=600&state=0123456789abcdef0123456789abcdef",
         SocialEvent::Phase::loginFailed, false, "400"},
        {"no state", "access_token=DNtok3n&expires_in=600", SocialEvent::Phase::loginFailed, false, "400"},
        {"cancelled on the page", "error=access_denied&error_reason=user_denied&state={S}",
         SocialEvent::Phase::loginCancelled, false, "200 OK"},
        {"an error of the page", "error=server_error&state={S}", SocialEvent::Phase::loginFailed, false, "200 OK"},
        {"a malformed query", "access_token=%zz&state={S}", SocialEvent::Phase::loginFailed, false, "400"},
        {"no token", "expires_in=600&state={S}", SocialEvent::Phase::loginFailed, false, "400"},
        {"a lifetime that is not a number", "access_token=DNtok3n&expires_in=soon&state={S}",
         SocialEvent::Phase::loginFailed, false, "400"},
        {"a token that is not a token", "access_token=a%20b%3Cscript%3E&expires_in=600&state={S}",
         SocialEvent::Phase::loginFailed, false, "400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own runner, since any of these answers uses up the login and closes
        // its port.
        Rig r;
        r.login();
        std::string q = c.query;
        // The state is known only after login(), so it is put in here; 3 is the length of "{S}".
        // Cases without the mark are sent as written.
        if (const size_t at = q.find("{S}"); at != std::string::npos) q.replace(at, 3, r.query["state"]);
        const std::string response = r.answer(std::string(SocialClient::kRedirectPath) + "?" + q);
        ASSERT_TRUE(r.got);
        EXPECT_EQ(r.got->kind, SocialEvent::Kind::session);
        EXPECT_EQ(r.got->phase, c.phase);
        // Even the failed cases leave isError false: the outcome is told by the phase alone.
        EXPECT_FALSE(r.got->isError);
        EXPECT_EQ(r.client().loggedIn(), c.loggedIn);
        EXPECT_NE(response.find(c.page), std::string::npos) << response;
        if (c.loggedIn) {
            EXPECT_EQ(r.got->token, "DNtok3n");
            // The page sends a lifetime and the event carries a point in time: expires_in=600
            // becomes the wall clock's seconds plus 600.
            EXPECT_EQ(r.got->expiration, r.h.platform().clock().wallSeconds() + 600);
            EXPECT_EQ(r.client().accessToken(), "DNtok3n");
        }
        // A second answer finds nobody listening.
        EXPECT_EQ(r.client().redirectPort(), 0);
        EXPECT_EQ(connectTo(r.port), -1);
    }
}

TEST(SocialBrowserLogin, OtherPathsAreTurnedAwayWithoutEndingTheLogin) {
    Rig r;
    r.login();
    // A browser may ask for an icon on its own. That request gets a 404 and the same state must
    // still work in the answer after it.
    EXPECT_NE(r.answer("/favicon.ico").find("404"), std::string::npos);
    EXPECT_FALSE(r.got);
    EXPECT_NE(r.answer("/login?access_token=DNtok3n&expires_in=60&state=" + r.query["state"]).find("200 OK"),
              std::string::npos);
    ASSERT_TRUE(r.got);
    EXPECT_EQ(r.got->phase, SocialEvent::Phase::login);
}

TEST(SocialBrowserLogin, NoAnswerInTimeCancelsTheLoginAndALaterLoginReplacesAWaitingOne) {
    Rig r(30000);
    r.login();
    // The limit is 30000 ms: 29900 stays just under it, and the 200 more make 30100, just past it.
    r.h.advance(29900);
    EXPECT_FALSE(r.got);
    r.h.advance(200);
    ASSERT_TRUE(r.got);
    EXPECT_EQ(r.got->phase, SocialEvent::Phase::loginCancelled);
    EXPECT_EQ(connectTo(r.port), -1);

    // A second login while one waits: the first is abandoned and its port closed.
    Rig s;
    int firstCalls = 0;
    s.client().login(kAppId, {"publish_actions"}, [&](const SocialEvent&) { ++firstCalls; });
    const int firstPort = s.client().redirectPort();
    // The replaced login gets no event at all, not even a cancel, so firstCalls has to stay 0
    // after the 500 ms below.
    s.client().login(kAppId, {"publish_actions"}, [&](const SocialEvent& e) { s.got = e; });
    EXPECT_NE(s.client().redirectPort(), firstPort);
    EXPECT_EQ(connectTo(firstPort), -1);
    s.h.advance(500);
    EXPECT_EQ(firstCalls, 0);
}

TEST(SocialBrowserLogin, WithoutALoginPageOrABrowserTheLoginFails) {
    {
        // This runner selects the browser login but, unlike Rig, sets no login address, so the
        // login must fail without opening anything.
        Headless h({.device = browserDevice()});
        h.start(nullptr);
        std::optional<SocialEvent> got;
        h.platform().social().login(kAppId, {}, [&](const SocialEvent& e) { got = e; });
        h.frame();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->phase, SocialEvent::Phase::loginFailed);
        EXPECT_TRUE(h.platform().actions().openedUrls().empty());
    }
    // A headless run without a choice in its profile keeps the scripted logins of the tests.
    Headless h;
    h.start(nullptr);
    EXPECT_EQ(h.platform().social().loginMode(), SocialClient::LoginMode::scripted);
}
