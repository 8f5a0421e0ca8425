// The desktop's social network client: login outcomes from the device profile, Graph requests
// over loopback, the dialogs drawn over everything, logout.

#include "engine/services/social_client.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "engine/app/headless.hpp"
#include "engine/core/log.hpp"
#include "engine/display/rect.hpp"
#include "tests/fixtures/graph_stub.hpp"
#include "tests/fixtures/raw_tcp_server.hpp"

using namespace engine;

namespace {

// The Graph stub is built with this id and Fixture::login() passes the same one.
constexpr const char* kAppId = "464535981826139";
constexpr const char* kSecret = "2600084601fe190ded1aab7371d2148e";
constexpr const char* kToken = "ShortLivedTokenAbc123";

// Wraps the settings under "social", so a test lists just the keys it changes.
DeviceProfile deviceWith(Json social) {
    DeviceProfile d = defaultDeviceProfile();
    d.environment = "device";
    d.platformName = "Android";
    d.services = Json{{"social", std::move(social)}};
    return d;
}

// Starts a platform whose social client talks to a Graph stub on loopback. The stub is declared
// before the platform, so it is destroyed after it and is there for as long as the client may
// send.
struct Fixture {
    explicit Fixture(Json social = Json::object()) : h({.device = deviceWith(std::move(social))}) {
        h.start(nullptr);
        client().setGraphUrl(graph.baseUrl());
    }
    SocialClient& client() { return h.platform().social(); }
    // Frames until `done` holds (bounded); loopback answers land within a frame.
    bool until(const std::function<bool()>& done, int frames = 300) {
        for (int i = 0; i < frames && !done(); ++i) h.frame();
        return done();
    }
    // Logs in, checks that the answer did not come from inside the call, then runs frames until it
    // does. Returns an empty optional when no answer came, so callers assert on it first.
    std::optional<SocialEvent> login() {
        std::optional<SocialEvent> got;
        client().login(kAppId, {"publish_actions"}, [&](const SocialEvent& e) { got = e; });
        EXPECT_FALSE(got) << "answered from inside the call";
        until([&] { return got.has_value(); });
        return got;
    }

    fixtures::GraphStub graph{kAppId, kSecret};
    Headless h;
};

}  // namespace

TEST(SocialClient, LoginTurnsOutAsTheDeviceProfileSays) {
    struct Case {
        const char* outcome;
        SocialEvent::Phase phase;
        bool isError;
    };
    // "error" and "failed" differ: the first is a login event with isError set, the second a phase
    // of its own without the flag.
    const Case cases[] = {
        {"success", SocialEvent::Phase::login, false},
        {"error", SocialEvent::Phase::login, true},
        {"failed", SocialEvent::Phase::loginFailed, false},
        {"cancelled", SocialEvent::Phase::loginCancelled, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        Fixture f(Json{{"login", c.outcome}, {"accessToken", kToken}, {"tokenLifetime", 600}});
        const auto e = f.login();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->kind, SocialEvent::Kind::session);
        EXPECT_EQ(e->phase, c.phase);
        EXPECT_EQ(e->isError, c.isError);
        // Made a std::string so that == compares the text; on two char pointers it would compare
        // addresses.
        const bool success = std::string(c.outcome) == "success";
        EXPECT_EQ(e->token, success ? kToken : "");
        EXPECT_EQ(f.client().loggedIn(), success);
        if (success) {
            // The expiry is an absolute time in seconds, not a lifetime: the current wall time
            // plus the 600 from the profile.
            EXPECT_EQ(e->expiration, f.h.platform().clock().wallSeconds() + 600);
            EXPECT_EQ(f.client().permissions(), std::vector<std::string>{"publish_actions"});
        }
    }
}

TEST(SocialClient, ALoginListIsPlayedInTurnAndItsLastEntryRepeats) {
    Fixture f(Json{{"login", {"error", "cancelled", "success"}}});
    std::vector<std::string> phases;
    // Four logins against three entries, so the fourth has to repeat "success".
    for (int i = 0; i < 4; ++i) {
        const auto e = f.login();
        ASSERT_TRUE(e);
        // The mark tells an error apart from a success, as both have the phase name "login".
        phases.push_back(std::string(SocialEvent::phaseName(e->phase)) + (e->isError ? "!" : ""));
    }
    EXPECT_EQ(phases, (std::vector<std::string>{"login!", "loginCancelled", "login", "login"}));
    // Logins that ended in an error or were cancelled are counted too.
    EXPECT_EQ(f.client().loginCount(), 4);
}

TEST(SocialClient, WithoutAPresetTokenEachLoginDrawsAFreshOne) {
    Fixture f;
    const auto first = f.login();
    const auto second = f.login();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->token.size(), static_cast<size_t>(SocialClient::kTokenLength));
    EXPECT_NE(first->token, second->token);
    // The clock is read after the second login, so this also relies on both logins fitting within
    // one wall-clock second.
    EXPECT_EQ(first->expiration, f.h.platform().clock().wallSeconds() + SocialClient::kDefaultTokenLifetime);
}

TEST(SocialClient, UnusableSettingsAreLoggedAndTheDefaultsStand) {
    LogCapture log;
    // An unknown outcome, a negative lifetime, a number where a word belongs, and an empty token:
    // each is logged by its key.
    Fixture f(Json{{"login", "maybe"}, {"tokenLifetime", -5}, {"dialogs", 3}, {"accessToken", ""}});
    EXPECT_TRUE(log.contains("services.social.login"));
    EXPECT_TRUE(log.contains("services.social.tokenLifetime"));
    EXPECT_TRUE(log.contains("services.social.dialogs"));
    EXPECT_TRUE(log.contains("services.social.accessToken"));
    const auto e = f.login();
    ASSERT_TRUE(e);
    // With the bad values set aside the login succeeds, which is the default outcome.
    EXPECT_EQ(e->phase, SocialEvent::Phase::login);
    EXPECT_FALSE(e->isError);
}

TEST(SocialClient, GraphRequestsCarryTheSessionTokenInTheQueryOrTheFormBody) {
    Fixture f(Json{{"accessToken", kToken}});
    ASSERT_TRUE(f.login());
    std::optional<SocialEvent> got;
    // The path may be given with or without its leading slash; the stub sees "/me/scores" here,
    // and "/me" in the request below.
    f.client().request("me/scores", "POST", {{"score", "1234"}}, [&](const SocialEvent& e) { got = e; });
    ASSERT_TRUE(f.until([&] { return got.has_value(); }));
    EXPECT_EQ(got->kind, SocialEvent::Kind::request);
    EXPECT_FALSE(got->isError);
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->response, "true");
    const auto posts = f.graph.requestsFor("/me/scores");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    // In a POST the session token follows the caller's fields in the form body.
    EXPECT_EQ(posts[0].form, (std::vector<std::pair<std::string, std::string>>{{"score", "1234"}, {"access_token", kToken}}));

    // Cleared so that until() waits for the new answer; the old one would satisfy it at once.
    got.reset();
    f.client().request("/me", "GET", {{"fields", "id,first name"}}, [&](const SocialEvent& e) { got = e; });
    ASSERT_TRUE(f.until([&] { return got.has_value(); }));
    const auto gets = f.graph.requestsFor("/me");
    ASSERT_EQ(gets.size(), 1u);
    // A GET puts the same things in the query, percent-encoded: the comma becomes %2C and the
    // space %20, not a plus sign.
    EXPECT_EQ(gets[0].rawQuery, std::string("fields=id%2Cfirst%20name&access_token=") + kToken);
    EXPECT_NE(got->response.find("\"first_name\""), std::string::npos);
}

TEST(SocialClient, GraphFailuresAreErrorEventsAndNeverQuoteTheToken) {
    Fixture f(Json{{"accessToken", kToken}});
    ASSERT_TRUE(f.login());
    // The stub gives this answer to the next request for that path. The error body must reach the
    // caller along with the status.
    f.graph.onNext("/me/scores", fixtures::GraphAnswer::error(400, "(#200) Requires extended permission"));
    std::optional<SocialEvent> got;
    f.client().request("me/scores", "POST", {{"score", "1"}}, [&](const SocialEvent& e) { got = e; });
    ASSERT_TRUE(f.until([&] { return got.has_value(); }));
    EXPECT_TRUE(got->isError);
    EXPECT_EQ(got->status, 400);
    EXPECT_NE(got->response.find("Requires extended permission"), std::string::npos);

    // Nothing listens on the Graph host: the transport's failure, without the address.
    f.client().setGraphUrl("http://127.0.0.1:" + std::to_string(fixtures::closedLoopbackPort()));
    LogCapture log;
    got.reset();
    f.client().request("me", "GET", {}, [&](const SocialEvent& e) { got = e; });
    ASSERT_TRUE(f.until([&] { return got.has_value(); }));
    EXPECT_TRUE(got->isError);
    // No HTTP answer arrived, so there is no status to report and it stays 0.
    EXPECT_EQ(got->status, 0);
    EXPECT_FALSE(got->response.empty());
    // In a GET the token is part of the address, so a transport message that quoted the address
    // would carry the token into the response or the log.
    EXPECT_EQ(got->response.find(kToken), std::string::npos);
    EXPECT_FALSE(log.contains(kToken));
}

TEST(SocialClient, WithoutASessionRequestsAndDialogsAnswerAnErrorAndSendNothing) {
    Fixture f(Json{{"accessToken", kToken}});
    std::vector<SocialEvent> got;
    f.client().request("me", "GET", {}, [&](const SocialEvent& e) { got.push_back(e); });
    f.client().showDialog("feed", {{"name", "x"}}, [&](const SocialEvent& e) { got.push_back(e); });
    // Both are refused, but not from inside the calls. The answers come in later frames, in the
    // order asked.
    EXPECT_TRUE(got.empty());
    ASSERT_TRUE(f.until([&] { return got.size() == 2; }));
    EXPECT_TRUE(got[0].isError);
    EXPECT_EQ(got[1].kind, SocialEvent::Kind::dialog);
    EXPECT_TRUE(got[1].isError);
    EXPECT_FALSE(f.client().dialogShowing());
    EXPECT_TRUE(f.graph.requests().empty());

    // After a login and a logout it is the same again.
    ASSERT_TRUE(f.login());
    std::optional<SocialEvent> out;
    f.client().logout([&](const SocialEvent& e) { out = e; });
    // The session ends within the logout call itself; just the event about it comes later.
    EXPECT_FALSE(f.client().loggedIn());
    ASSERT_TRUE(f.until([&] { return out.has_value(); }));
    EXPECT_EQ(out->phase, SocialEvent::Phase::logout);
    EXPECT_FALSE(out->isError);
    got.clear();
    f.client().request("me", "GET", {}, [&](const SocialEvent& e) { got.push_back(e); });
    ASSERT_TRUE(f.until([&] { return got.size() == 1; }));
    EXPECT_TRUE(got[0].isError);
    EXPECT_TRUE(f.graph.requests().empty());
}

TEST(SocialClient, TheFeedDialogShowsTheStoryOverEverythingAndAnswersThePlayersChoice) {
    Fixture f;
    ASSERT_TRUE(f.login());
    // Something of the game's under the panel, which must not get the taps.
    int gameTaps = 0;
    // Centred at 160, 240 with size 320 by 480, it covers the whole content area, so a tap that
    // got past the dialog would be counted.
    auto* under = f.h.platform().stage().root().add<Rect>(320, 480);
    under->x = 160;
    under->y = 240;
    under->onTap([&](const TapEvent&) {
        ++gameTaps;
        return true;
    });
    std::optional<SocialEvent> got;
    f.client().showDialog("feed",
                          {{"name", "New high score!"}, {"description", "I scored 12,345"}, {"link", "http://example.test/app"}},
                          [&](const SocialEvent& e) { got = e; });
    f.h.frame();
    ASSERT_TRUE(f.client().dialogShowing());
    for (const char* text : {"New high score!", "I scored 12,345", "http://example.test/app", "Post", "Cancel"}) {
        EXPECT_TRUE(f.h.findText(text)) << text;
    }
    f.h.tap(20, 20);  // beside the panel
    ASSERT_TRUE(f.h.tapText("Post"));
    EXPECT_EQ(gameTaps, 0);
    ASSERT_TRUE(f.until([&] { return got.has_value(); }));
    EXPECT_EQ(got->kind, SocialEvent::Kind::dialog);
    EXPECT_TRUE(got->didComplete);
    EXPECT_FALSE(got->isError);
    // rfind with position 0 can match just at the start, so this checks that the response begins
    // with "post_id=".
    EXPECT_EQ(got->response.rfind("post_id=", 0), 0u);
    EXPECT_FALSE(f.client().dialogShowing());
    EXPECT_FALSE(f.h.findText("Post"));
    // The history keeps the dialog after its panel has gone.
    ASSERT_EQ(f.client().dialogHistory().size(), 1u);
    EXPECT_EQ(f.client().dialogHistory()[0].type, "feed");
}

TEST(SocialClient, TheRequestDialogIsCancelledByItsButtonOrTheBackKeyAndDialogsQueue) {
    Fixture f;
    ASSERT_TRUE(f.login());
    int gameBacks = 0;
    // Counts the release alone, so one press of back adds one and not two.
    auto keySub = f.h.platform().keys().onKey([&](const KeyEvent& e) {
        if (e.keyName == "back" && e.phase == KeyEvent::Phase::up) ++gameBacks;
        return true;
    });
    std::vector<SocialEvent> got;
    auto keep = [&](const SocialEvent& e) { got.push_back(e); };
    f.client().showDialog("apprequests", {{"message", "Join me in Quillow Bingo"}}, keep);
    // Asked while the first is open, so it waits its turn and its text must not be on the screen
    // yet.
    f.client().showDialog("apprequests", {{"message", "Second invitation"}}, keep);
    f.h.frame();
    EXPECT_TRUE(f.h.findText("Join me in Quillow Bingo"));
    EXPECT_TRUE(f.h.findText("Send"));
    EXPECT_FALSE(f.h.findText("Second invitation"));

    f.h.back();  // the dialog's, not the game's
    EXPECT_EQ(gameBacks, 0);
    // Closing the first brings up the second at once, with no frame in between.
    EXPECT_TRUE(f.h.findText("Second invitation"));
    ASSERT_TRUE(f.h.tapText("Cancel"));
    ASSERT_TRUE(f.until([&] { return got.size() == 2; }));
    EXPECT_FALSE(got[0].didComplete);
    EXPECT_FALSE(got[1].didComplete);
    EXPECT_TRUE(got[1].response.empty());
    f.h.back();  // no dialog: the game's again
    EXPECT_EQ(gameBacks, 1);

    got.clear();
    // A dialog type the client does not know is answered with an error event.
    f.client().showDialog("poke", {}, keep);
    ASSERT_TRUE(f.until([&] { return got.size() == 1; }));
    EXPECT_TRUE(got[0].isError);
}

TEST(SocialClient, AProfileCanAnswerEveryDialogAtOnce) {
    struct Case {
        const char* answer;
        bool complete, error;
    };
    for (const Case& c : {Case{"complete", true, false}, Case{"cancel", false, false}, Case{"error", false, true}}) {
        SCOPED_TRACE(c.answer);
        Fixture f(Json{{"dialogs", c.answer}});
        ASSERT_TRUE(f.login());
        std::optional<SocialEvent> got;
        f.client().showDialog("apprequests", {{"message", "hi"}}, [&](const SocialEvent& e) { got = e; });
        // With a preset answer no panel is put up at all, yet the event still arrives in a later
        // frame and not from inside the call.
        EXPECT_FALSE(f.client().dialogShowing());
        ASSERT_TRUE(f.until([&] { return got.has_value(); }));
        EXPECT_EQ(got->didComplete, c.complete);
        EXPECT_EQ(got->isError, c.error);
    }
}

TEST(SocialClient, AnswersStillDueWhenTheClientGoesNeverArrive) {
    Fixture f;
    int calls = 0;
    {
        // A second client made from the platform's own parts, so it can be destroyed while the
        // timers, HTTP and stage it used live on.
        SocialClient local(f.h.platform().device(), f.h.platform().clock(), f.h.platform().timers(),
                           f.h.platform().random(), f.h.platform().http(), f.h.platform().stage(),
                           f.h.platform().resources(), f.h.platform().actions(), Bounds{0, 0, 320, 480});
        local.setGraphUrl(f.graph.baseUrl());
        // Answered in the next frame. This is the one call counted, and it provides the session
        // without which the request and dialog below would simply be refused.
        local.login(kAppId, {}, [&](const SocialEvent&) { ++calls; });
        f.h.frame();
        local.request("me", "GET", {}, [&](const SocialEvent&) { ++calls; });
        local.showDialog("feed", {}, [&](const SocialEvent&) { ++calls; });
        // The request, the dialog and this login are all unanswered when the block ends and the
        // client is destroyed.
        local.login(kAppId, {}, [&](const SocialEvent&) { ++calls; });
    }
    // Time enough for a leftover timer or reply to show itself. The count must stay 1, and the
    // dialog's panel must have gone with its client.
    f.h.advance(200);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(f.h.findText("Post"));
}
