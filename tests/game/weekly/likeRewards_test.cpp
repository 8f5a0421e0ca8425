// The like request after a round, as a connected player meets it, against loopback stand-ins
// for the backend and the social network's Graph host: the page opened in the browser, the
// fan check with the player's token on the return, 50 coins once for a like, nothing without
// one, and a check that is still under way when the summary has gone.

#include <gtest/gtest.h>

#include <string>

#include "engine/app/platform.hpp"
#include "engine/input/button.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/popups/rateOrLike.hpp"
#include "game/scripts/likeCheck.hpp"
#include "game/scripts/utcTime.hpp"
#include "tests/fixtures/economy_rig.hpp"
#include "tests/fixtures/graph_stub.hpp"

using fixtures::GraphAnswer;
using fixtures::GraphStub;
using game::RateOrLike;

namespace {

constexpr const char* kToken = "PlayersLongLivedTokenF4k3x9Qm2Lw7Zr";

game::BuildSettings defaultSettings() {
    return game::buildSettingsFor(game::editionFor(fixtures::GameRigOptions::englishSimulator()));
}

struct LikeRig {
    LikeRig() : graph(defaultSettings().fbAppId, defaultSettings().fbSecretId) {
        fixtures::GameRigOptions options;
        options.backendUp = true;
        options.adjustSettings = [this](game::BuildSettings& s) {
            s.graphApiUrl = graph.baseUrl();
            s.graphPictureUrl = graph.baseUrl();
        };
        r = std::make_unique<fixtures::EconomyRig>(std::move(options));
        game::PlayerDetails& p = profile();
        p.usingFacebook = true;
        p.fbuid = GraphStub::defaultUser().id;
        p.facebookToken = kToken;
        p.facebookTokenExpiry = r->game().utcTime().getUtcTime() + 5000000;
        // Everything but the likes is done, so the rotation's next request is a like.
        p.adsRemoved = true;
        p.hasRated = true;
        p.highScore = 99'000'000;
    }
    game::PlayerDetails& profile() { return r->profile(); }
    const game::BuildSettings& settings() { return r->game().buildSettings(); }
    game::LikeCheck& likes() { return *r->game().likeCheck(); }

    // A finished round's summary, CONTINUE, and the request answered with `button` ("tick"
    // or "cross"); answers the coins held once the round was paid. Runs until home.
    int64_t answerRequest(bool likeGame, const char* button) {
        profile().nextPesterID = likeGame ? 3 : 2;
        for (int i = 0; i < 2; ++i) EXPECT_FALSE(profile().getPester());
        const int64_t t0 = r->enterSummary({.finalScore = 5, .timeRemaining = 0, .bingoCard = &r->card(0), .level = 1});
        r->advanceTo(t0 + 4000);
        const int64_t coins = profile().numCoins;
        EXPECT_TRUE(r->tapText("CONTINUE"));
        r->advance(600);
        EXPECT_EQ(r->overlay(), RateOrLike::kName);
        EXPECT_TRUE(r->shows(likeGame ? "Like Quillow Bingo" : "Like Veldmoss"));
        const auto found = r->headless().findNamed(button);
        EXPECT_EQ(found.size(), 1u);
        if (!found.empty()) r->headless().tap(found[0].centre().x, found[0].centre().y);
        EXPECT_TRUE(r->runUntilScene("homeScreen", 2000));
        return coins;
    }
    void leaveAndReturn() {
        r->headless().suspend();
        r->headless().resume();
    }
    bool settle(const std::function<bool()>& done) { return r->rig().runUntil(done, 2000); }

    GraphStub graph;
    std::unique_ptr<fixtures::EconomyRig> r;
};

TEST(LikeRewards, LikingTheGamesPageAndReturningPays50CoinsOnce) {
    LikeRig l;
    const std::string page = l.settings().fbGamePageId;
    l.graph.likePage(page, kToken);
    const int64_t coins = l.answerRequest(true, "tick");
    EXPECT_EQ(l.r->platform().actions().openedUrls(),
              std::vector<std::string>{l.settings().facebookMobileUrl + "/" + page});
    EXPECT_EQ(l.profile().numCoins, coins) << "nothing before the return";
    EXPECT_EQ(l.graph.count("/fql"), 0);

    l.leaveAndReturn();
    ASSERT_TRUE(l.settle([&] { return l.profile().numCoins == coins + 50; }));
    EXPECT_TRUE(l.profile().likesGame);
    const auto checks = l.graph.requestsFor("/fql");
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].field("access_token"), kToken);
    EXPECT_NE(checks[0].field("q").value_or("").find("page_id='" + page + "'"), std::string::npos);
    ASSERT_TRUE(l.settle([&] { return !l.r->rig().stub()->requestsFor("likedGameForCoins").empty(); }));

    // A second return runs no second check and pays nothing more.
    l.leaveAndReturn();
    l.r->advance(1000);
    EXPECT_EQ(l.graph.count("/fql"), 1);
    EXPECT_EQ(l.profile().numCoins, coins + 50);
    EXPECT_EQ(l.r->rig().stub()->requestsFor("likedGameForCoins").size(), 1u);
}

TEST(LikeRewards, ReturningWithoutLikingOrDecliningGivesNothing) {
    {
        SCOPED_TRACE("accepted, but the page is not liked");
        LikeRig l;
        const int64_t coins = l.answerRequest(false, "tick");
        l.leaveAndReturn();
        ASSERT_TRUE(l.settle([&] { return l.likes().checksInFlight() == 0 && l.graph.count("/fql") == 1; }));
        l.r->advance(500);
        EXPECT_EQ(l.profile().numCoins, coins);
        EXPECT_FALSE(l.profile().likesUs);
        EXPECT_TRUE(l.r->rig().stub()->requestsFor("likedUsForCoins").empty());
    }
    {
        SCOPED_TRACE("the check fails");
        LikeRig l;
        l.graph.on("/fql", GraphAnswer::error(500, "page_id='" + defaultSettings().fbCompanyId + "' failed"));
        const int64_t coins = l.answerRequest(false, "tick");
        l.leaveAndReturn();
        ASSERT_TRUE(l.settle([&] { return l.likes().checksInFlight() == 0 && l.graph.count("/fql") == 1; }));
        EXPECT_EQ(l.profile().numCoins, coins);
    }
    {
        SCOPED_TRACE("declined");
        LikeRig l;
        l.graph.likePage(defaultSettings().fbCompanyId, kToken);
        const int64_t coins = l.answerRequest(false, "cross");
        EXPECT_TRUE(l.r->platform().actions().openedUrls().empty());
        l.leaveAndReturn();
        l.r->advance(500);
        EXPECT_EQ(l.graph.count("/fql"), 0);
        EXPECT_EQ(l.profile().numCoins, coins);
    }
}

TEST(LikeRewards, ACheckStillUnderWayCompletesWhereverThePlayerIsThen) {
    LikeRig l;
    const std::string page = l.settings().fbCompanyId;
    l.graph.likePage(page, kToken);
    l.graph.on("/fql", GraphAnswer::json({{"data", {{{"page_id", page}}}}}).stalled());
    const int64_t coins = l.answerRequest(false, "tick");
    l.leaveAndReturn();
    ASSERT_TRUE(l.settle([&] { return l.likes().checksInFlight() == 1 && l.graph.count("/fql") == 1; }));

    // The player goes on to the next round's bonus screen meanwhile.
    l.r->enterBonus(1, 0);
    l.r->advance(300);
    l.graph.releaseStalled();
    ASSERT_TRUE(l.settle([&] { return l.profile().numCoins == coins + 50; }));
    EXPECT_TRUE(l.profile().likesUs);
    EXPECT_EQ(l.r->scenes().currentName(), "bonusScreen");
}

}  // namespace
