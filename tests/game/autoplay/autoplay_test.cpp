// The autoplay on the virtual clock: whole games through the real input path, its ledger
// against the profile and the game's own analytics events, and the same games for the same seed.
#include "game/autoplay/autoplay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/app/autoplay.hpp"
#include "engine/app/platform.hpp"
#include "engine/services/analytics_client.hpp"
#include "engine/services/services.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "tests/fixtures/game_rig.hpp"

namespace {

struct Outcome {
    int exitCode = -1;
    game::Autoplay::Ledger ledger;
    std::string summary;
    int64_t numCoins = -1;
    int64_t numPlays = -1;
    int64_t maxPlays = -1;
    int64_t gameStartedEvents = 0;
    int64_t gameEndedEvents = 0;
    std::string sceneAtEnd;
};

// Plays `games` games with `seed` on a fresh game; `playsAtStart` replaces the profile's plays
// once it is loaded (before the home screen).
Outcome play(int64_t games, uint64_t seed, std::optional<int64_t> playsAtStart = std::nullopt) {
    fixtures::GameRig rig;
    rig.start();
    if (playsAtStart) {
        EXPECT_TRUE(rig.runUntilScene("loadingScreen", 10000));
        game::PlayerDetails& profile = *rig.game().playerDetails();
        profile.numPlays = *playsAtStart;
        profile.playTimestamp = rig.platform().clock().wallMillis() / 1000;  // the last play was now
    }
    game::Autoplay player(rig.platform(), {.games = games, .seed = seed});
    Outcome out;
    out.exitCode = engine::runAutoplay(rig.headless(), player);
    EXPECT_TRUE(player.finished());
    out.ledger = player.ledger();
    out.summary = player.summary();
    const game::PlayerDetails& profile = *rig.game().playerDetails();
    out.numCoins = profile.numCoins;
    out.numPlays = profile.numPlays;
    out.maxPlays = profile.maxPlays;
    for (const std::string& e : rig.platform().services().analytics().events()) {
        if (e == "gameStarted") ++out.gameStartedEvents;
        if (e.rfind("gameEnded", 0) == 0) ++out.gameEndedEvents;
    }
    // No stuck screen: a few seconds on, the player is back on the home screen.
    rig.runUntilScene("homeScreen", 5000);
    out.sceneAtEnd = rig.currentScene();
    return out;
}

}  // namespace

TEST(Autoplay, PlaysTheGamesAskedForAndItsLedgerAgreesWithTheGame) {
    const Outcome o = play(3, 11);
    EXPECT_EQ(o.exitCode, 0) << o.summary;
    const auto& l = o.ledger;
    EXPECT_EQ(l.gamesPlayed, 3);
    EXPECT_EQ(l.gamesStarted, 3);
    EXPECT_GE(l.rounds, 3);
    EXPECT_EQ(l.roundsEnded, l.rounds);
    EXPECT_GT(l.balls, 3 * 40) << "every ball of a round is answered";
    // Coins: every count the game showed matched, and the ledger ends where the profile is.
    EXPECT_GT(l.coinChecks, 0);
    EXPECT_EQ(l.coinMismatches, 0) << o.summary;
    ASSERT_TRUE(l.coins.has_value());
    EXPECT_EQ(*l.coins, o.numCoins) << o.summary;
    EXPECT_GT(l.coinsWon, 0);
    // The game's own events: one start and one end per round the player went through.
    EXPECT_EQ(o.gameStartedEvents, l.rounds);
    EXPECT_EQ(o.gameEndedEvents, l.roundsEnded);
    EXPECT_GE(o.numPlays, 0);
    EXPECT_LE(o.numPlays, o.maxPlays);
    EXPECT_EQ(o.sceneAtEnd, "homeScreen");
}

TEST(Autoplay, WithoutPlaysItPutsThePhoneAwayUntilOneIsBack) {
    const Outcome o = play(2, 4, 0);
    EXPECT_EQ(o.exitCode, 0) << o.summary;
    EXPECT_EQ(o.ledger.gamesPlayed, 2);
    EXPECT_GE(o.ledger.aways, 1);
    // A play comes back every ten minutes: the first game waited at least that long.
    EXPECT_GE(o.ledger.awayMs, 9 * 60 * 1000);
    EXPECT_EQ(o.ledger.coinMismatches, 0) << o.summary;
    EXPECT_EQ(o.gameStartedEvents, o.ledger.rounds);
}

TEST(Autoplay, TheSameSeedPlaysTheSameGames) {
    const Outcome a = play(2, 21);
    const Outcome b = play(2, 21);
    EXPECT_EQ(a.summary, b.summary);
    EXPECT_EQ(a.numCoins, b.numCoins);
    const Outcome c = play(2, 22);
    EXPECT_NE(a.summary, c.summary) << "another seed, other reactions and mistakes";
}
