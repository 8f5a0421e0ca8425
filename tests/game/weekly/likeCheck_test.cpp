// The like check on its own: the page opened, the one check on the first return to the
// foreground with the player's token, the reward only for a like, and answers that come
// after the check has gone.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/events.hpp"
#include "engine/system/device.hpp"
#include "engine/system/platform_actions.hpp"
#include "game/scripts/likeCheck.hpp"

using game::LikeCheck;

namespace {

// Drives LikeCheck with hand-sent lifecycle events and a fake fan check. Starting a check opens
// the page and begins listening; a return to the foreground then asks the fake, which stores the
// page id, token and answer callback in an Asked entry. The test calls done itself, so it decides
// when the answer comes, what it says and whether the check still exists by then. Rewards are
// plain counters raised by the callback given to start().
struct Asked {
    std::string pageId, token;
    std::function<void(bool)> done;
};

// The check is optional so that a test can destroy it with reset() while the rest of the rig lives
// on. It is declared last because its services refer to the members above, so it must be destroyed
// before them.
struct LikeRig {
    LikeRig() { make(); }
    // The token service reads the member when called, not when the check is built, so a test may
    // change token after the rig exists.
    void make() {
        check.emplace(LikeCheck::Services{
            .events = events,
            .actions = actions,
            .pageUrl = [](const std::string& id) { return "https://m.social.example/" + id; },
            .checkPageFan =
                [this](const std::string& id, const std::string& t, std::function<void(bool)> done) {
                    asked.push_back({id, t, std::move(done)});
                },
            .token = [this] { return token; }});
    }
    void lifecycle(std::string_view type) {
        events.dispatch(engine::Event{std::string(engine::lifecycle::eventName), std::string(type), {}});
    }
    void leaveAndReturn() {
        lifecycle(engine::lifecycle::suspend);
        lifecycle(engine::lifecycle::resume);
    }

    engine::Events events;
    engine::DeviceProfile device = engine::defaultDeviceProfile();
    engine::PlatformActions actions{device, engine::PlatformActions::Mode::recordOnly};
    std::optional<std::string> token = "long-lived-token";
    std::vector<Asked> asked;
    int rewards = 0;
    std::optional<LikeCheck> check;
};

TEST(LikeCheck, OpensThePageAndChecksOnceOnTheFirstReturn) {
    LikeRig r;
    r.check->start("111222333444555", [&] { ++r.rewards; });
    EXPECT_EQ(r.actions.openedUrls(), std::vector<std::string>{"https://m.social.example/111222333444555"});
    EXPECT_TRUE(r.check->listening());

    // Listening must outlast the suspend, because opening the page is itself what sends the game
    // to the background.
    r.lifecycle(engine::lifecycle::suspend);
    EXPECT_TRUE(r.asked.empty()) << "leaving for the browser is not a return";
    r.lifecycle(engine::lifecycle::resume);
    ASSERT_EQ(r.asked.size(), 1u);
    EXPECT_EQ(r.asked[0].pageId, "111222333444555");
    EXPECT_EQ(r.asked[0].token, "long-lived-token");
    // Listening ends with the return, before the answer is known; that is why the second return
    // below asks nothing.
    EXPECT_FALSE(r.check->listening());

    r.leaveAndReturn();
    EXPECT_EQ(r.asked.size(), 1u) << "a second return runs no second check";
    EXPECT_EQ(r.rewards, 0) << "nothing before the answer";
    r.asked[0].done(true);
    EXPECT_EQ(r.rewards, 1);
    EXPECT_EQ(r.check->checksInFlight(), 0);
}

TEST(LikeCheck, OnTheDesktopTheReturnIsTheWindowsFocusComingBack) {
    LikeRig r;
    r.check->start("111222333444555", [&] { ++r.rewards; });
    // This event has a name of its own and comes without a suspend or resume, yet it uses up the
    // wait just as a resume does.
    r.events.dispatch(engine::Event{std::string(engine::lifecycle::returnedFromPage), {}, {}});
    ASSERT_EQ(r.asked.size(), 1u);
    EXPECT_FALSE(r.check->listening());
    r.leaveAndReturn();  // a later trip to the background checks nothing more
    EXPECT_EQ(r.asked.size(), 1u);
    r.asked[0].done(true);
    EXPECT_EQ(r.rewards, 1);
}

TEST(LikeCheck, APageNotLikedGivesNothing) {
    LikeRig r;
    r.check->start("42", [&] { ++r.rewards; });
    r.leaveAndReturn();
    ASSERT_EQ(r.asked.size(), 1u);
    r.asked[0].done(false);
    EXPECT_EQ(r.rewards, 0);
}

TEST(LikeCheck, WithoutATokenNoCheckIsSent) {
    // A missing token and an empty one count alike.
    for (std::optional<std::string> token : {std::optional<std::string>(), std::optional<std::string>("")}) {
        LikeRig r;
        r.token = token;
        r.check->start("42", [&] { ++r.rewards; });
        r.leaveAndReturn();
        EXPECT_TRUE(r.asked.empty());
        // The return is used up even though nothing was sent, so a token obtained later does not
        // revive this wait.
        EXPECT_FALSE(r.check->listening());
        EXPECT_EQ(r.rewards, 0);
    }
}

TEST(LikeCheck, AnAnswerAfterTheCheckHasGoneRewardsNothing) {
    LikeRig r;
    r.check->start("42", [&] { ++r.rewards; });
    r.leaveAndReturn();
    ASSERT_EQ(r.asked.size(), 1u);
    r.check.reset();
    // The stored callback outlives the check, so calling it must be harmless and must not reach
    // the reward.
    r.asked[0].done(true);
    EXPECT_EQ(r.rewards, 0);
}

TEST(LikeCheck, ACheckThatGoesBeforeTheReturnStopsListening) {
    LikeRig r;
    r.check->start("42", [&] { ++r.rewards; });
    r.check.reset();
    r.leaveAndReturn();
    EXPECT_TRUE(r.asked.empty());
    // Destroying the check takes its listener off the shared events, which would otherwise call
    // into a dead object.
    EXPECT_EQ(r.events.listeners(std::string(engine::lifecycle::eventName)), 0u);
}

TEST(LikeCheck, TwoPagesWaitingAreBothCheckedOnTheReturn) {
    LikeRig r;
    int us = 0, ours = 0;
    r.check->start("1", [&] { ++us; });
    r.check->start("2", [&] { ++ours; });
    r.leaveAndReturn();
    ASSERT_EQ(r.asked.size(), 2u);
    // Answers come in the opposite order to the questions, one yes and one no, so a mix-up between
    // the two rewards would show: only page "2" pays.
    r.asked[1].done(true);
    r.asked[0].done(false);
    EXPECT_EQ(us, 0);
    EXPECT_EQ(ours, 1);
}

}  // namespace
