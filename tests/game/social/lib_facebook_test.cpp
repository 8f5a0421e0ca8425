// libFacebook over the desktop's social client and in simulator mode, against a loopback Graph
// stand-in: the one-pending-operation rule, the uniform completion, debug lines, request forms.

#include "game/scripts/lib_facebook.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "engine/app/headless.hpp"
#include "engine/core/log.hpp"
#include "engine/net/http.hpp"
#include "tests/fixtures/graph_stub.hpp"
#include "tests/fixtures/raw_tcp_server.hpp"

using namespace game;
using engine::Json;

namespace {

constexpr const char* kAppId = "464535981826139";
constexpr const char* kSecret = "2600084601fe190ded1aab7371d2148e";
// The two tokens differ so that a login event shows which source it drew on: the device profile's
// social entry or the module's preset simulator token.
constexpr const char* kDeviceToken = "DeviceShortToken4d8f2a9c1b7e";
constexpr const char* kSimulatorToken = "SimulatorToken7Hq2Lx9Vb4Nc1Mz8";

// The simulator case keeps the engine's default profile untouched. The device case also places the
// token in the services entry of the profile, and that is the token a device login later reports.
engine::DeviceProfile profile(bool simulator) {
    engine::DeviceProfile d = engine::defaultDeviceProfile();
    if (!simulator) {
        d.environment = "device";
        d.platformName = "Android";
        d.services = Json{{"social", {{"accessToken", kDeviceToken}}}};
    }
    return d;
}

// One test bench per mode: a loopback Graph stub, a headless engine and the module on top. Device
// requests travel through the platform's social client, while simulator requests travel over the
// module's own HTTP path, so both have to be aimed at the stub.
struct Rig {
    explicit Rig(bool simulator) : h({.device = profile(simulator)}) {
        h.start(nullptr);
        // This address serves the social client only. The module keeps its own copy in hosts, set
        // below, which its token exchange, fan check and simulator requests use; changing one does
        // not move the other.
        p().social().setGraphUrl(graph.baseUrl());
        fb = std::make_unique<LibFacebook>(p().social(), p().http(), p().timers(), simulator);
        fb->FB_App_ID = kAppId;
        fb->FB_Secret_ID = kSecret;
        fb->FB_Company_ID = "298362626139599";
        fb->FB_GamePage_ID = "516373522270999";
        // Without this token the simulator mode refuses requests. Device mode leaves it alone,
        // since there the token comes from the client's login.
        if (simulator) fb->FB_Access_Token = kSimulatorToken;
        fb->hosts = {.graphApiUrl = graph.baseUrl(),
                     .graphPictureUrl = graph.baseUrl(),
                     .webSiteUrl = "http://web.test",
                     .mobileSiteUrl = "http://m.web.test",
                     .gameIconUrl = "http://maker.test/icon-150.png"};
    }
    engine::Platform& p() { return h.platform(); }
    // Steps the engine a frame at a time until the condition holds, for 300 frames at most by
    // default. The condition is tested before each frame, so one that already holds costs no
    // frame, and once more at the end, so it must be free of side effects. A timeout returns
    // false, which callers have to assert on.
    bool until(const std::function<bool()>& done, int frames = 300) {
        for (int i = 0; i < frames && !done(); ++i) h.frame();
        return done();
    }
    // Logs in and waits for the completion.
    std::optional<FacebookEvent> login() {
        // Stays empty if no completion comes within the frame limit, so a caller's ASSERT_TRUE on
        // the result also proves that the login finished.
        std::optional<FacebookEvent> got;
        fb->loginForPublishing([&](const FacebookEvent& e) { got = e; });
        until([&] { return got.has_value(); });
        return got;
    }
    // An empty result means either that the module refused the post or that no answer came in
    // time. A failed answer still gives an event, with isError set.
    std::optional<FacebookEvent> post(int64_t score) {
        std::optional<FacebookEvent> got;
        if (!fb->postScore(score, [&](const FacebookEvent& e) { got = e; })) return std::nullopt;
        until([&] { return got.has_value(); });
        return got;
    }

    // Declaration order matters. The constructor reads the stub's address after the engine is
    // built, and destruction runs in reverse, so the module goes before the platform services it
    // refers to, and the stub goes last.
    fixtures::GraphStub graph{kAppId, kSecret};
    engine::Headless h;
    std::unique_ptr<LibFacebook> fb;
};

}  // namespace

TEST(LibFacebook, EveryRefusalIsLoggedSendsNothingAndNeverCallsItsListener) {
    for (bool simulator : {false, true}) {
        SCOPED_TRACE(simulator ? "simulator" : "device");
        Rig r(simulator);
        int calls = 0;
        auto count = [&](const FacebookEvent&) { ++calls; };
        engine::LogCapture log;

        // Before any login: dialogs and logout need a session.
        EXPECT_FALSE(r.fb->showDialog("feed", {}, count));
        EXPECT_TRUE(log.contains("Error processing Facebook show dialog, not currently logged in"));
        EXPECT_FALSE(r.fb->logout(count));
        EXPECT_TRUE(log.contains("Error processing Facebook logout, not currently logged in"));
        EXPECT_FALSE(r.fb->request("me/scores", "POST", {{"score", "1"}}, count));
        // A refused request must not leave a pending entry behind, or each later operation would
        // be turned away as busy.
        EXPECT_FALSE(r.fb->busy());

        // Both the kUndefined marker and an empty string count as a missing app id. The login call
        // returns nothing, so its refusal shows only in the log line and in the module not being
        // busy.
        for (const char* undefined : {LibFacebook::kUndefined, ""}) {
            r.fb->FB_App_ID = undefined;
            // Cleared on each pass, so the second value cannot pass on the line logged for the
            // first.
            log.clear();
            r.fb->loginForPublishing(count);
            EXPECT_TRUE(log.contains("Facebook FB_App_ID not defined by caller"));
            EXPECT_FALSE(r.fb->busy());
        }
        r.fb->FB_App_ID = kAppId;
        ASSERT_TRUE(r.login());
        calls = 0;

        // While a score post waits for its answer, nothing else may start.
        r.graph.on("/me/scores", fixtures::GraphAnswer::text("true").stalled());
        ASSERT_TRUE(r.fb->postScore(10, count));
        log.clear();
        EXPECT_FALSE(r.fb->request("me", "GET", {}, count));
        EXPECT_TRUE(log.contains("Error processing Facebook request: GET me, a previous request is still being processed"));
        EXPECT_FALSE(r.fb->showDialog("apprequests", {{"message", "hi"}}, count));
        EXPECT_TRUE(log.contains("Error processing Facebook show dialog, a previous request is still being processed"));
        EXPECT_FALSE(r.fb->logout(count));
        EXPECT_TRUE(log.contains("Error processing Facebook logout, a previous request is still being processed"));
        // The refused calls must not overwrite the pending entry, because the completion takes its
        // listener and its request details from there.
        EXPECT_EQ(r.fb->pending()->path, "me/scores");
        // Waits until the post has reached the stub, so that what is released next is the answer
        // to that post.
        ASSERT_TRUE(r.until([&] { return r.graph.count("/me/scores") == 1; }));
        r.graph.releaseStalled();
        ASSERT_TRUE(r.until([&] { return !r.fb->busy(); }));
        EXPECT_EQ(calls, 1);  // the post's own listener only
        // Shows that the refused GET was not merely reported as refused but also never sent.
        EXPECT_EQ(r.graph.count("/me"), 0);
        EXPECT_FALSE(r.p().social().dialogShowing());

        if (simulator) {
            log.clear();
            // Here a session exists and nothing is pending, so the simulator mode itself is the
            // one reason left for refusing a dialog.
            EXPECT_FALSE(r.fb->showDialog("feed", r.fb->storyParams("t", "d"), count));
            EXPECT_TRUE(log.contains("Facebook showDialog not supported in simulator"));
            // Being logged in is not enough in the simulator: the token is looked at again for
            // each request, so dropping it after the login still causes a refusal.
            r.fb->FB_Access_Token.reset();
            EXPECT_FALSE(r.fb->request("me", "GET", {}, count));
            EXPECT_TRUE(log.contains(
                "Facebook functionality in the simulator requires that FB_Access_Token be set in lib_facebook"));
        }
        // Lets the engine run on, so that a listener wrongly queued by a refused call would have
        // time to fire and raise the count above 1.
        r.h.advance(100);
        EXPECT_EQ(calls, 1);
    }
}

TEST(LibFacebook, AShowDialogWhileAScorePostIsPendingIsRefusedAndItsListenerNeverRuns) {
    Rig r(false);
    ASSERT_TRUE(r.login());
    r.graph.onNext("/me/scores", fixtures::GraphAnswer::text("true").stalled());
    std::optional<FacebookEvent> posted;
    ASSERT_TRUE(r.fb->postScore(777, [&](const FacebookEvent& e) { posted = e; }));
    bool dialogListenerRan = false;
    // The invite helper goes through the same dialog path, so the pending score post blocks it
    // too.
    EXPECT_FALSE(r.fb->inviteFriends("Join me", [&](const FacebookEvent&) { dialogListenerRan = true; }));
    r.h.frame();
    EXPECT_FALSE(r.p().social().dialogShowing());
    r.graph.releaseStalled();
    ASSERT_TRUE(r.until([&] { return posted.has_value(); }));
    EXPECT_EQ(posted->request.path, "me/scores");
    EXPECT_FALSE(posted->isError);
    r.h.advance(200);
    EXPECT_FALSE(dialogListenerRan);
    // An empty history is stronger than no dialog showing now: it also rules out one that opened
    // and closed while the frames ran.
    EXPECT_TRUE(r.p().social().dialogHistory().empty());
}

TEST(LibFacebook, AfterALogoutTheFlagIsDownAndDialogsAreRefused) {
    Rig r(false);
    const auto in = r.login();
    ASSERT_TRUE(in);
    EXPECT_EQ(in->typeName(), "session");
    EXPECT_EQ(in->phase, "login");
    EXPECT_EQ(in->token, kDeviceToken);
    EXPECT_TRUE(r.fb->isLoggedIn());
    std::optional<FacebookEvent> out;
    ASSERT_TRUE(r.fb->logout([&](const FacebookEvent& e) { out = e; }));
    ASSERT_TRUE(r.until([&] { return out.has_value(); }));
    EXPECT_EQ(out->phase, "logout");
    // A logout takes the pending place as well, under the path "logout", so its completion carries
    // request details as a Graph call's does.
    EXPECT_EQ(out->request.path, "logout");
    EXPECT_FALSE(r.fb->isLoggedIn());
    engine::LogCapture log;
    bool ran = false;
    // The share helper ends in the same session check as a direct dialog call, hence the show
    // dialog wording in the log line expected below.
    EXPECT_FALSE(r.fb->shareStory("t", "d", [&](const FacebookEvent&) { ran = true; }));
    EXPECT_TRUE(log.contains("Error processing Facebook show dialog, not currently logged in"));
    r.h.advance(100);
    EXPECT_FALSE(ran);
}

// The transport reports success here, so the error flag must come from the body: a top-level
// "error" object turns the completion into a failure, and its message is what errorMessage
// returns.
TEST(LibFacebook, ASuccessfulAnswerWhoseBodyHoldsAnErrorIsAnError) {
    Rig r(false);
    ASSERT_TRUE(r.login());
    r.graph.onNext("/me/scores",
                   fixtures::GraphAnswer::json({{"error", {{"message", "(#200) Requires publish_actions"}, {"code", 200}}}}));
    const auto e = r.post(5);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->isError);
    ASSERT_TRUE(e->response.is_object());
    EXPECT_EQ(e->response["error"]["code"], 200);
    EXPECT_EQ(e->errorMessage(), "(#200) Requires publish_actions");
    // The raw text is kept beside the parsed object, so a listener can still read the body as it
    // arrived.
    EXPECT_EQ(e->response_raw.front(), '{');
}

TEST(LibFacebook, CompletionsAreMadeUniform) {
    // The completion's table, fed straight from client events.
    struct Case {
        const char* what;
        engine::SocialEvent in;
        bool isError;
        Json response;
        std::string raw;
    };
    const Json unknown = {{"error", {{"message", "Unknown Error"}, {"type", "CallError"}, {"code", -1}}}};
    const Json told = {{"error", {{"message", "timed out"}, {"type", "CallError"}, {"code", -1}}}};
    // An error without a JSON body is wrapped in an error object, with its text as the message or
    // "Unknown Error" if there is none. On success, an object is parsed, while the body true stays
    // the string "true" although it is valid JSON, and "{oops" stays text because it does not
    // parse. An empty body becomes null. The raw text is unchanged in each case.
    const Case cases[] = {
        {"error, empty body", {.kind = engine::SocialEvent::Kind::request, .isError = true}, true, unknown, ""},
        {"error with a text", {.kind = engine::SocialEvent::Kind::request, .isError = true, .response = "timed out"}, true, told, "timed out"},
        {"JSON object", {.kind = engine::SocialEvent::Kind::request, .response = R"({"id":"7"})"}, false, Json{{"id", "7"}}, R"({"id":"7"})"},
        {"plain text", {.kind = engine::SocialEvent::Kind::request, .response = "true"}, false, Json("true"), "true"},
        {"broken JSON stays text", {.kind = engine::SocialEvent::Kind::request, .response = "{oops"}, false, Json("{oops"), "{oops"},
        {"empty body", {.kind = engine::SocialEvent::Kind::request}, false, Json(nullptr), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(false);
        ASSERT_TRUE(r.login());
        // Holding the real answer keeps the request pending, so the hand-made event below is the
        // one that completes it.
        r.graph.on("/me", fixtures::GraphAnswer::text("{}").stalled());
        std::optional<FacebookEvent> got;
        ASSERT_TRUE(r.fb->request("me", "GET", {}, [&](const FacebookEvent& e) { got = e; }));
        // The event itself carries no path or method. The "me" and "GET" checked below can only
        // come from the pending entry, which this call uses up.
        r.fb->onComplete(c.in);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->isError, c.isError);
        EXPECT_EQ(got->response, c.response);
        EXPECT_EQ(got->response_raw, c.raw);
        EXPECT_EQ(got->request.path, "me");
        EXPECT_EQ(got->request.method, "GET");
        EXPECT_FALSE(r.fb->busy());
        // No frame runs after this within the case, so the real answer cannot disturb the checks
        // above.
        r.graph.releaseStalled();
    }
}

TEST(LibFacebook, AnErrorWithAnEmptyBodyGivesUnknownErrorInTheSimulator) {
    Rig r(true);
    // Nothing listens on this port, so the post fails without a body. The login after it still
    // succeeds, which shows that a simulator login needs no answer from Graph.
    r.fb->hosts.graphApiUrl = "http://127.0.0.1:" + std::to_string(fixtures::closedLoopbackPort());
    ASSERT_TRUE(r.login());
    engine::LogCapture log;
    const auto e = r.post(12);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->isError);
    EXPECT_EQ(e->errorMessage(), "Unknown Error");
    EXPECT_EQ(e->response["error"]["type"], "CallError");
    EXPECT_EQ(e->response["error"]["code"], -1);
    // The simulator sends its token in the query string, so a logged address would expose it; a
    // failed request must not do that.
    EXPECT_FALSE(log.contains(kSimulatorToken));
}

TEST(LibFacebook, TheSimulatorPlaysTheClientWithThePresetToken) {
    Rig r(true);
    const auto in = r.login();
    ASSERT_TRUE(in);
    EXPECT_EQ(in->phase, "login");
    EXPECT_EQ(in->token, kSimulatorToken);
    EXPECT_EQ(r.p().social().loginCount(), 0);  // the phone's client is not there

    std::optional<FacebookEvent> got;
    // The value "a&b c" tests the escaping: a bare & would end the field early. It has to travel
    // as a%26b%20c, with the space as %20 and not as a plus sign, and decode back to the same text
    // at the stub.
    ASSERT_TRUE(r.fb->request("me/scores", "POST", {{"score", "4500"}, {"note", "a&b c"}},
                              [&](const FacebookEvent& e) { got = e; }));
    ASSERT_TRUE(r.until([&] { return got.has_value(); }));
    EXPECT_FALSE(got->isError);
    EXPECT_EQ(got->response, Json("true"));
    const auto sent = r.graph.requestsFor("/me/scores");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    // The caller passed no token; the module adds it to the parameters itself.
    EXPECT_EQ(sent[0].field("access_token"), kSimulatorToken);
    EXPECT_NE(sent[0].rawQuery.find("note=a%26b%20c"), std::string::npos);
    EXPECT_EQ(sent[0].field("note"), "a&b c");
    EXPECT_EQ(r.graph.postedScores().at(0).second, "4500");

    std::optional<FacebookEvent> out;
    ASSERT_TRUE(r.fb->logout([&](const FacebookEvent& e) { out = e; }));
    // The completion is put off to a later frame, so a caller can finish its own work before its
    // listener runs. One frame is enough to deliver it.
    EXPECT_FALSE(out) << "answered from inside the call";
    r.h.frame();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->phase, "logout");
    EXPECT_FALSE(r.fb->isLoggedIn());
}

TEST(LibFacebook, ALoginTakesThePendingPlaceAndACompletionWithoutOneIsDropped) {
    Rig r(false);
    ASSERT_TRUE(r.login());
    r.graph.on("/me/scores", fixtures::GraphAnswer::text("true").stalled());
    bool postListenerRan = false;
    ASSERT_TRUE(r.fb->postScore(3, [&](const FacebookEvent&) { postListenerRan = true; }));
    std::optional<FacebookEvent> in;
    // A login is the exception to the busy rule: it replaces the pending entry instead of being
    // refused, and the score post's listener is dropped with the old entry.
    r.fb->loginForPublishing([&](const FacebookEvent& e) { in = e; });
    EXPECT_EQ(r.fb->pending()->path, "login");
    // For a login the params hold an array of permission names, not the key and value pairs of a
    // Graph request.
    EXPECT_EQ(r.fb->pending()->params, Json::array({"publish_actions"}));
    // The login has to complete first. That empties the pending place, so the late post answer
    // finds no entry and is logged and dropped. If the login were still pending, the place would
    // not be empty.
    ASSERT_TRUE(r.until([&] { return in.has_value(); }));
    engine::LogCapture log;
    r.graph.releaseStalled();
    ASSERT_TRUE(r.until([&] { return log.contains("no pending request state"); }));
    EXPECT_TRUE(log.contains("Facebook request completed, but no pending request state was available"));
    EXPECT_FALSE(postListenerRan);
}

TEST(LibFacebook, DebugLinesShowTheOperationAndTheEventWithEverySecretRedacted) {
    Rig r(false);
    r.fb->isDebug = true;
    engine::LogCapture log;
    ASSERT_TRUE(r.login());
    r.fb->addSecret("LongLivedSecretToken99");
    const auto e = r.post(99);
    ASSERT_TRUE(e);
    EXPECT_TRUE(log.contains("Facebook pending request: "));
    EXPECT_TRUE(log.contains("\"path\":\"me/scores\""));
    EXPECT_TRUE(log.contains("Facebook event: "));
    // The marker shows that a secret was replaced within a printed line, and not that the line was
    // left out.
    EXPECT_TRUE(log.contains("<redacted>"));
    EXPECT_FALSE(log.contains(kDeviceToken));
    EXPECT_FALSE(log.contains(kSecret));
    // The flag is read as the module runs, so clearing it silences the next operation without a
    // new login or module.
    r.fb->isDebug = false;
    log.clear();
    ASSERT_TRUE(r.post(100));
    EXPECT_FALSE(log.contains("Facebook event: "));
}

TEST(LibFacebook, TheGamesRequestsAreBuiltInOnePlace) {
    Rig r(false);
    const std::string g = r.graph.baseUrl();
    EXPECT_EQ(r.fb->tokenExchangeUrl("SHORT"),
              g + "/oauth/access_token?client_id=" + kAppId + "&client_secret=" + kSecret +
                  "&grant_type=fb_exchange_token&fb_exchange_token=SHORT");
    // Spaces in the query are written as %20, while brackets, quotes, commas and equals signs stay
    // as they are. The page id appears inside the quotes and the token follows as a separate
    // parameter.
    EXPECT_EQ(r.fb->pageFanCheckUrl("516373522270999", "LONG"),
              g + "/fql?q=SELECT%20page_id%20FROM%20page%20WHERE%20page_id%20IN%20(SELECT%20page_id%20FROM%20page_fan"
                  "%20WHERE%20uid=me()%20AND%20(page_id='516373522270999'))&access_token=LONG");
    EXPECT_EQ(r.fb->pictureUrl("100000111222333", 50, 50), g + "/100000111222333/picture?width=50&height=50");
    // An id from the network cannot reach beyond its own path.
    EXPECT_EQ(r.fb->pictureUrl("../me?x=1", 1, 1), g + "/..%2Fme%3Fx%3D1/picture?width=1&height=1");
    // Page links use the mobile host, while the application page below uses the full web host.
    EXPECT_EQ(r.fb->pageUrl(r.fb->FB_GamePage_ID), "http://m.web.test/516373522270999");
    EXPECT_EQ(r.fb->applicationPageUrl(), std::string("http://web.test/apps/application.php?id=") + kAppId);
    EXPECT_EQ(r.fb->storyParams("Title", "Text"),
              (FacebookParams{{"app_id", kAppId},
                              {"link", std::string("http://web.test/apps/application.php?id=") + kAppId},
                              {"name", "Title"},
                              {"picture", "http://maker.test/icon-150.png"},
                              {"description", "Text"}}));

    ASSERT_TRUE(r.login());
    ASSERT_TRUE(r.post(31337));
    const auto posts = r.graph.requestsFor("/me/scores");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].field("score"), "31337");

    // An empty listener is allowed: the dialog still opens, and the caller is simply not told how
    // it ended.
    ASSERT_TRUE(r.fb->inviteFriends("Come play", {}));
    r.h.frame();
    ASSERT_EQ(r.p().social().dialogHistory().size(), 1u);
    EXPECT_EQ(r.p().social().dialogHistory()[0].type, "apprequests");
    EXPECT_EQ(r.p().social().dialogHistory()[0].params, (FacebookParams{{"message", "Come play"}}));
}

// No login is made here: the check works with the token it is given and needs no session.
TEST(LibFacebook, ThePageFanCheckCountsOnlyAnAnswerNamingThePage) {
    Rig r(false);
    r.graph.likePage("516373522270999");
    struct Case {
        const char* what;
        std::string page;
        std::optional<fixtures::GraphAnswer> scripted;
        bool liked;
    };
    const Case cases[] = {
        {"liked", "516373522270999", std::nullopt, true},
        {"not liked", "298362626139599", std::nullopt, false},
        {"error answer", "516373522270999", fixtures::GraphAnswer::error(500, "down"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A scripted answer replaces the stub's own reply for this request. The other cases get
        // the reply the stub works out from the page liked above.
        if (c.scripted) r.graph.onNext("/fql", *c.scripted);
        std::optional<bool> liked;
        r.fb->checkPageFan(c.page, "LONG", [&](bool l) { liked = l; });
        ASSERT_TRUE(r.until([&] { return liked.has_value(); }));
        EXPECT_EQ(*liked, c.liked);
    }
    // A refused connection must still call the listener, with false, so that a caller waiting for
    // the verdict is not left hanging.
    r.fb->hosts.graphApiUrl = "http://127.0.0.1:" + std::to_string(fixtures::closedLoopbackPort());
    std::optional<bool> liked;
    r.fb->checkPageFan("516373522270999", "LONG", [&](bool l) { liked = l; });
    ASSERT_TRUE(r.until([&] { return liked.has_value(); }));
    EXPECT_FALSE(*liked);
}

TEST(LibFacebook, ListenersStillDueWhenTheModuleGoesNeverRun) {
    Rig r(false);
    ASSERT_TRUE(r.login());
    int calls = 0;
    r.graph.on("/me/scores", fixtures::GraphAnswer::text("true").stalled());
    ASSERT_TRUE(r.fb->postScore(1, [&](const FacebookEvent&) { ++calls; }));
    r.fb->exchangeToken("x", [&](const engine::HttpResponse&) { ++calls; });
    // The module goes while the engine and its network clients live on, so answers can still
    // arrive. Destroying it has to cut off both the pending post's listener and the token
    // exchange's callback.
    r.fb.reset();
    r.graph.releaseStalled();
    // Gives the released answer time to come in, so that a count of zero means the listeners were
    // cut off and not just that nothing had arrived yet.
    r.h.advance(300);
    EXPECT_EQ(calls, 0);
}

// Each kind of answer from the social network is held to a limit that fits it: a Graph answer
// to a mebibyte, the token exchange to 16 KiB. At the limit it arrives whole; one byte more is
// a failure, as a cut connection is.
TEST(LibFacebook, EachKindOfAnswerIsHeldToItsOwnLimit) {
    Rig r(false);
    ASSERT_TRUE(r.login());
    struct Case {
        const char* what;
        const char* path;
        size_t limit;
        // Hides the differing callback types of the two senders, so that the loop below can treat
        // each answer as an error flag and a body size.
        std::function<void(std::function<void(bool isError, size_t size)>)> send;
    };
    const Case cases[] = {
        {"Graph request", "/me", LibFacebook::kMaxGraphAnswerBytes,
         [&](auto done) {
             // Sent straight through the social client, past the module's pending entry and its
             // completion, so the flag and size are the client's own.
             r.p().social().request("me", "GET", {}, [done](const engine::SocialEvent& e) {
                 done(e.isError, e.response.size());
             });
         }},
        {"token exchange", "/oauth/access_token", LibFacebook::kMaxTokenAnswerBytes,
         [&](auto done) {
             r.fb->exchangeToken("short", [done](const engine::HttpResponse& h) { done(h.isError, h.body.size()); });
         }},
    };
    for (const Case& c : cases) {
        // Tries each limit from both sides. For the token exchange, 16 KiB is 16384 bytes: a body
        // of 16384 must pass and one of 16385 must fail.
        for (size_t extra : {size_t{0}, size_t{1}}) {
            SCOPED_TRACE(std::string(c.what) + (extra ? " past the limit" : " at the limit"));
            r.graph.onNext(c.path, fixtures::GraphAnswer::text(std::string(c.limit + extra, 'x')));
            std::optional<std::pair<bool, size_t>> got;
            c.send([&](bool isError, size_t size) { got = std::pair(isError, size); });
            ASSERT_TRUE(r.until([&] { return got.has_value(); }));
            EXPECT_EQ(got->first, extra == 1);
            // The size is checked only for the answer that fits; for the failed one, the error
            // flag is all that is required.
            if (!extra) {
                EXPECT_EQ(got->second, c.limit);
            }
        }
    }
}
