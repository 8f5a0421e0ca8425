#pragma once
// The autoplay: a stand-in player for long runs and soaks (--autoplay [N]). It plays as a
// person holding the phone would, from what the screen shows and where: it taps PLAY, now and
// then buys a power-up it can afford, answers each ball after a human reaction time with a
// few mistakes, takes clock balls and refuses skulls, goes through the summary, the high
// score, rating and ad overlays and last week's results, connects and invites friends now and
// then, and when the plays run out it puts the phone away until the countdown says one is
// back (headless only; in a window it waits in front of the home screen). Every touch and key
// goes through the platform's input dispatch; nothing of the game is called or read but what
// is on the stage. Its choices come from its own generator, seeded, so a run on the virtual
// clock plays the same way every time.
//
// It keeps a ledger of what the game showed it: coins on the power-up screen, the coins paid
// for power-ups, the coin bonus of every summary, and checks each coin count shown against
// it. The ledger and a summary line are logged ("autoplay: ...") when it finishes.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "engine/app/autoplay.hpp"
#include "engine/display/geometry.hpp"

namespace engine {
class DisplayObject;
class Platform;
}  // namespace engine

namespace game {

class Autoplay : public engine::AutoPlayer {
public:
    /// What the player went through, as the screen showed it.
    struct Ledger {
        int64_t gamesStarted = 0;  ///< games begun from the home screen (a play each)
        int64_t gamesPlayed = 0;   ///< games that ended on a summary and went home
        int64_t rounds = 0;        ///< rounds begun (PLAY on the power-up screen)
        int64_t roundsEnded = 0;   ///< summaries gone through
        int64_t balls = 0;         ///< answers given
        int64_t mistakes = 0;      ///< answers given wrongly on purpose
        int64_t powerUps = 0;      ///< power-ups bought
        int64_t coinsSpent = 0;    ///< on power-ups
        int64_t coinsWon = 0;      ///< coin bonuses of the summaries
        /// The coins the player must have now; absent until the first coin count was seen and
        /// after a reward whose amount the screen did not say (then the next count re-bases it).
        std::optional<int64_t> coins;
        int64_t coinChecks = 0;      ///< coin counts shown and compared with the ledger
        int64_t coinMismatches = 0;  ///< of those, the ones that differed
        int64_t connects = 0;        ///< social connects tried
        int64_t invites = 0;         ///< invitation dialogs answered
        int64_t rewards = 0;         ///< other offers taken (rate, like)
        int64_t aways = 0;           ///< times the phone was put away for plays to come back
        int64_t awayMs = 0;          ///< world time spent away
        int64_t backPresses = 0;     ///< back keys pressed to get unstuck
    };

    /// `platform` must outlive the player.
    Autoplay(engine::Platform& platform, const engine::AutoplayOptions& options);

    void step() override;
    bool finished() const override { return finished_; }
    int exitCode() const override { return stuck_ ? 1 : 0; }

    const Ledger& ledger() const { return ledger_; }
    /// One line of the ledger's figures.
    std::string summary() const;

    /// The --autoplay factory for the host.
    static std::unique_ptr<engine::AutoPlayer> make(engine::Platform& platform, const engine::AutoplayOptions& options);

private:
    // What one ball display shows and since when.
    struct BallSeen {
        std::string content;  // "12", "clock" or "skull"
        engine::Point centre{};
        int64_t firstSeen = 0;
        int64_t reaction = 0;
        bool atRest = false;
        int64_t answeredAt = -1;
    };
    enum class Hand { none, touch, key };

    int64_t now() const;
    int64_t wallMs() const;
    bool shown(const char* name) const;
    double chance();
    int64_t between(int64_t lo, int64_t hi);
    void think(int64_t lo = 300, int64_t hi = 900);

    // The hands: a touch held for a human moment, or a key press.
    void tap(engine::Point at);
    bool tapNamed(const char* name, bool needFullOpacity = false);
    bool tapText(const std::string& text);
    void press(const std::string& key);
    void releaseHand();

    // What to do on each screen; each answers true when it took its turn.
    bool onSystemLayers();
    bool onOverlay();
    void onHome();
    void onBonus();
    void onRound();
    void onSummary();
    void leftScreen(const std::string& from);
    void watchForStuck(const std::string& what);
    void finishIfDone();
    void checkCoins(int64_t shown);
    void logCoins(const char* how);
    void expectCoins(int64_t coins);
    void rewardTaken();

    engine::Platform& p_;
    engine::AutoplayOptions options_;
    std::mt19937_64 random_;
    Ledger ledger_;
    bool finished_ = false;
    bool stuck_ = false;

    Hand hand_ = Hand::none;
    std::string handKey_;
    int64_t releaseAt_ = 0;
    engine::Point heldAt_{};
    int64_t nextLook_ = 0;
    std::optional<int64_t> awayUntilWall_;

    std::string screen_;      // the scene or overlay in front, as last seen
    int64_t screenSince_ = 0;
    int64_t lastProgress_ = 0;
    // The power-up screen of this visit.
    std::optional<int64_t> bonusCoinsAtEntry_;
    bool bonusFirstLevel_ = false;
    bool bonusShoppingDone_ = false;
    std::optional<int64_t> playTappedWithCoins_;
    std::map<int, int64_t> knownCosts_;  // power-up costs by column, as once seen
    // The round.
    std::map<engine::DisplayObject*, BallSeen> balls_;
    bool roundOverSeen_ = false;
    // The summary.
    std::optional<int64_t> summaryCoins_;
    bool summaryNextLevel_ = false;
    bool summaryPressed_ = false;
    bool rewardPending_ = false;
    bool homeDecided_ = false;
};

}  // namespace game
