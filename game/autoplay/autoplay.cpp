#include "game/autoplay/autoplay.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "engine/app/platform.hpp"
#include "engine/app/seen.hpp"
#include "engine/core/log.hpp"
#include "engine/display/group.hpp"
#include "engine/display/image.hpp"
#include "engine/services/house_ads.hpp"
#include "game/popups/buyCoinsPopup.hpp"
#include "game/popups/buyPlaysPopup.hpp"
#include "game/popups/facebookPopup.hpp"
#include "game/popups/finalScoresPopup.hpp"
#include "game/popups/gameCountdownPopup.hpp"
#include "game/popups/instructionsPopup.hpp"
#include "game/popups/newHighScore.hpp"
#include "game/popups/pausePopup.hpp"
#include "game/popups/quitAppPopup.hpp"
#include "game/popups/rateOrLike.hpp"
#include "game/popups/settingsPopup.hpp"
#include "game/screens/bonusScreen.hpp"
#include "game/screens/gameScreen.hpp"
#include "game/screens/gameSummaryScreen.hpp"
#include "game/screens/homeScreen.hpp"

namespace game {

namespace {

// A finger rests on the glass this long for a tap.
constexpr int64_t kHoldMinMs = 60, kHoldMaxMs = 140;
// Reaction to a ball, from the moment it starts to roll in (it takes 300 ms to arrive).
constexpr int64_t kReactionMinMs = 650, kReactionMaxMs = 1500;
// Share of numbered balls answered with the wrong button.
constexpr double kMistakeRate = 0.05;
// Share of answers given with the keyboard's arrows instead of a tap.
constexpr double kKeyRate = 0.15;
// A tap the game ignored (the ball still rolling, a screen still sliding) is tried again.
constexpr int64_t kRetryMs = 1500;
// Chances per visit of a screen.
constexpr double kBuyPowerUpChance = 0.4;
constexpr double kSocialChance = 0.15;
constexpr double kTakeRewardChance = 0.2;
constexpr double kSendInviteChance = 0.85;
// Nothing changing in front of the player for this long (app time): the back key; twice as
// long: the player gives up.
constexpr int64_t kStuckMs = 5 * 60 * 1000;
// Beyond the countdown, the player comes back this much later.
constexpr int64_t kAwayExtraMinMs = 2000, kAwayExtraMaxMs = 90000;

std::optional<int64_t> digitsOf(std::string_view text) {
    std::string d;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) d += c;
        else if (c != ',' && c != '.' && c != ' ' && c != '+') return std::nullopt;
    }
    if (d.empty() || d.size() > 15) return std::nullopt;
    return std::stoll(d);
}

// "MM:SS" (or "H:MM:SS") in milliseconds.
std::optional<int64_t> countdownMs(std::string_view text) {
    int64_t total = 0;
    int64_t part = 0;
    bool any = false;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            part = part * 10 + (c - '0');
            any = true;
        } else if (c == ':') {
            total = (total + part) * 60;
            part = 0;
        } else {
            return std::nullopt;
        }
    }
    if (!any) return std::nullopt;
    return (total + part) * 1000;
}

// The opacity the object is drawn with: its own times every parent's.
double shownAlpha(const engine::DisplayObject& o) {
    double a = o.alpha;
    for (const engine::Group* g = o.parent(); g; g = g->parent()) a *= g->alpha;
    return a;
}

// What a ball display shows: its number, or the icon it carries.
std::string ballContent(engine::DisplayObject& display) {
    auto* g = dynamic_cast<engine::Group*>(&display);
    if (!g) return {};
    for (size_t i = 0; i < g->numChildren(); ++i) {
        engine::DisplayObject* c = g->child(i);
        if (!c->isVisible || c->alpha <= 0) continue;
        if (auto* img = dynamic_cast<engine::Image*>(c)) {
            const std::string file = img->file().filename().string();
            if (file.find("timerBonus") != std::string::npos) return "clock";
            if (file.find("skullBonus") != std::string::npos) return "skull";
            continue;
        }
        std::string t = c->shownText();
        if (!t.empty() && digitsOf(t)) return t;
    }
    return {};
}

}  // namespace

std::unique_ptr<engine::AutoPlayer> Autoplay::make(engine::Platform& platform, const engine::AutoplayOptions& options) {
    return std::make_unique<Autoplay>(platform, options);
}

Autoplay::Autoplay(engine::Platform& platform, const engine::AutoplayOptions& options)
    : p_(platform), options_(options), random_(options.seed) {
    lastProgress_ = now();
    engine::log("autoplay: playing " + (options_.games ? std::to_string(*options_.games) + " games" : "without end") +
                " (seed " + std::to_string(options_.seed) + ")");
}

int64_t Autoplay::now() const { return p_.clock().millis(); }
int64_t Autoplay::wallMs() const { return p_.clock().wallMillis(); }
bool Autoplay::shown(const char* name) const { return !engine::findNamed(p_, name).empty(); }
double Autoplay::chance() { return std::uniform_real_distribution<double>(0, 1)(random_); }
int64_t Autoplay::between(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random_); }
void Autoplay::think(int64_t lo, int64_t hi) { nextLook_ = now() + between(lo, hi); }

// ----- The hands -----

void Autoplay::tap(engine::Point at) {
    // A finger lands a little off the point it aims at.
    at.x += static_cast<double>(between(-3, 3));
    at.y += static_cast<double>(between(-3, 3));
    p_.touch(engine::TouchPhase::began, at.x, at.y);
    hand_ = Hand::touch;
    handKey_.clear();
    releaseAt_ = now() + between(kHoldMinMs, kHoldMaxMs);
    heldAt_ = at;
}

bool Autoplay::tapNamed(const char* name, bool needFullOpacity) {
    for (const auto& seen : engine::findNamed(p_, name)) {
        if (needFullOpacity && shownAlpha(*seen.object) < 0.9) continue;
        tap(seen.centre());
        return true;
    }
    return false;
}

bool Autoplay::tapText(const std::string& text) {
    auto seen = engine::findText(p_, text);
    if (!seen) return false;
    tap(seen->centre());
    return true;
}

void Autoplay::press(const std::string& key) {
    p_.key(key, engine::KeyEvent::Phase::down);
    hand_ = Hand::key;
    handKey_ = key;
    releaseAt_ = now() + between(kHoldMinMs, kHoldMaxMs);
}

void Autoplay::releaseHand() {
    if (hand_ == Hand::touch) p_.touch(engine::TouchPhase::ended, heldAt_.x, heldAt_.y);
    if (hand_ == Hand::key) p_.key(handKey_, engine::KeyEvent::Phase::up);
    hand_ = Hand::none;
}

// ----- Looking -----

void Autoplay::step() {
    if (finished_) return;
    if (p_.suspended()) {
        // Away from the phone: back when the time has come.
        if (awayUntilWall_ && wallMs() >= *awayUntilWall_) {
            awayUntilWall_.reset();
            p_.resume();
            lastProgress_ = now();
            think(400, 1200);
        }
        return;
    }
    if (hand_ != Hand::none) {
        if (now() >= releaseAt_) releaseHand();
        return;
    }
    // The round wants every frame's look (positions of rolling balls); elsewhere a player
    // takes a moment between looks.
    const bool inRound = shown(GameScreen::kName) && !shown(GameSummaryScreen::kName);
    if (!inRound && now() < nextLook_) return;
    if (onSystemLayers()) return;
    if (onOverlay()) return;
    if (shown(GameSummaryScreen::kName)) {
        watchForStuck(GameSummaryScreen::kName);
        onSummary();
    } else if (shown(GameScreen::kName)) {
        watchForStuck(GameScreen::kName);
        if (now() >= nextLook_) onRound();
    } else if (shown(BonusScreen::kName)) {
        watchForStuck(BonusScreen::kName);
        onBonus();
    } else if (shown(HomeScreen::kName)) {
        watchForStuck(HomeScreen::kName);
        onHome();
    } else {
        watchForStuck("start-up");  // splash, loading, reload: nothing to do but wait
        think(200, 400);
    }
}

void Autoplay::watchForStuck(const std::string& what) {
    if (what != screen_) {
        leftScreen(screen_);
        screen_ = what;
        screenSince_ = now();
        lastProgress_ = now();
        return;
    }
    const int64_t still = now() - lastProgress_;
    if (still >= 2 * kStuckMs) {
        engine::log("autoplay: stuck on " + what + " for " + std::to_string(still / 1000) + " s; giving up");
        stuck_ = true;
        finished_ = true;
        engine::log("autoplay: " + summary());
        p_.requestExit();
    } else if (still >= kStuckMs && ledger_.backPresses * kStuckMs < still) {
        engine::log("autoplay: nothing moves on " + what + "; pressing back");
        ++ledger_.backPresses;
        press("back");
    }
}

void Autoplay::leftScreen(const std::string& from) {
    if (from == BonusScreen::kName && playTappedWithCoins_) {
        // The round began: the play and the coins are settled.
        ++ledger_.rounds;
        if (bonusFirstLevel_) ++ledger_.gamesStarted;
        const int64_t spent = bonusCoinsAtEntry_ ? *bonusCoinsAtEntry_ - *playTappedWithCoins_ : 0;
        ledger_.coinsSpent += spent;
        if (ledger_.coins) *ledger_.coins -= spent;
        logCoins("");
    }
    if (from == GameSummaryScreen::kName && summaryPressed_) {
        ++ledger_.roundsEnded;
        const int64_t won = summaryCoins_.value_or(0);
        ledger_.coinsWon += won;
        if (ledger_.coins) *ledger_.coins += won;
        logCoins("");
        if (!summaryNextLevel_) {
            ++ledger_.gamesPlayed;
            engine::log("autoplay: game " + std::to_string(ledger_.gamesPlayed) + " over; " + summary());
        }
        finishIfDone();
    }
    if (from == GameScreen::kName) {
        balls_.clear();
        roundOverSeen_ = false;
    }
    bonusCoinsAtEntry_.reset();
    playTappedWithCoins_.reset();
    bonusShoppingDone_ = false;
    summaryCoins_.reset();
    summaryNextLevel_ = false;
    summaryPressed_ = false;
    homeDecided_ = false;
}

// The soak follows the ledger through these lines: the coins the player must have, the coins
// it will have once the step it just took is settled, or that it cannot tell until it counts.
void Autoplay::logCoins(const char* how) {
    if (ledger_.coins && !rewardPending_) engine::log("autoplay: coins " + std::to_string(*ledger_.coins) + how);
    else engine::log("autoplay: coins unknown until the next count");
}

void Autoplay::expectCoins(int64_t coins) { engine::log("autoplay: expecting coins " + std::to_string(coins)); }

void Autoplay::rewardTaken() {
    rewardPending_ = true;
    logCoins("");
}

void Autoplay::finishIfDone() {
    if (options_.games && ledger_.gamesPlayed >= *options_.games) {
        finished_ = true;
        engine::log("autoplay: done; " + summary());
        p_.requestExit();
    }
}

void Autoplay::checkCoins(int64_t shownCoins) {
    if (rewardPending_ || !ledger_.coins) {
        ledger_.coins = shownCoins;
        rewardPending_ = false;
        logCoins(" (counted)");
        return;
    }
    ++ledger_.coinChecks;
    if (*ledger_.coins != shownCoins) {
        ++ledger_.coinMismatches;
        engine::log("autoplay: the screen shows " + std::to_string(shownCoins) + " coins, the ledger says " +
                    std::to_string(*ledger_.coins));
        ledger_.coins = shownCoins;
    }
}

// ----- Layers above every screen: alerts, the social client's dialogs, full-screen ads -----

bool Autoplay::onSystemLayers() {
    if (shown("socialDialog")) {
        // An invitation or a story to post: mostly sent.
        const bool send = chance() < kSendInviteChance;
        if ((send && (tapText("Send") || tapText("Post"))) || tapText("Cancel")) {
            ++ledger_.invites;
            rewardTaken();
            lastProgress_ = now();
        }
        think(800, 2500);
        return true;
    }
    if (shown("alert")) {
        if (tapNamed("alertButton")) lastProgress_ = now();
        think(800, 2000);
        return true;
    }
    if (shown(engine::HouseAds::kFullscreenName)) {
        // Look at the ad a moment, then close it.
        if (now() - screenSince_ > 1000 && tapNamed(engine::HouseAds::kCloseName)) lastProgress_ = now();
        think(1000, 3000);
        return true;
    }
    return false;
}

// ----- Overlays -----

bool Autoplay::onOverlay() {
    const int64_t t = now();
    auto tookTurn = [&] {
        lastProgress_ = t;
        think(500, 1500);
        return true;
    };
    if (shown(GameCountdownPopup::kName) || shown(InstructionsPopup::kName) || shown(FacebookPopup::kName)) {
        think(300, 600);  // these go on by themselves
        return true;
    }
    if (shown(NewHighScore::kName)) {
        if (tapNamed("closeButton")) return tookTurn();
        think();
        return true;
    }
    if (shown(RateOrLike::kName)) {
        // Rating or liking opens a page outside: only where nothing really opens.
        const bool take = p_.isHeadless() && chance() < kTakeRewardChance;
        if (take && tapNamed("tick")) {
            ++ledger_.rewards;
            rewardTaken();
            return tookTurn();
        }
        if (tapNamed("cross")) return tookTurn();
        press("back");
        return tookTurn();
    }
    if (shown(BuyPlaysPopup::kName) || shown(BuyCoinsPopup::kName)) {
        // Now and then the connect offer, if it can be taken; else "No thanks".
        if (chance() < kSocialChance) {
            auto offer = engine::findText(p_, "Connect to", true);
            if (offer) {
                for (const auto& b : engine::findNamed(p_, "offerButton")) {
                    if (std::abs(b.centre().y - offer->centre().y) < 20 && shownAlpha(*b.object) >= 0.9) {
                        ++ledger_.connects;
                        rewardTaken();
                        tap(b.centre());
                        return tookTurn();
                    }
                }
            }
        }
        if (tapText("Wait...")) return tookTurn();
        press("back");
        return tookTurn();
    }
    if (shown(PausePopup::kName) || shown(QuitAppPopup::kName)) {
        if (tapNamed("quitCross")) return tookTurn();
        press("back");
        return tookTurn();
    }
    if (shown(SettingsPopup::kName)) {
        press("back");
        return tookTurn();
    }
    if (shown(FinalScoresPopup::kName)) {
        // Read the results a moment, then close.
        if (tapNamed("close", true)) return tookTurn();
        think(500, 1000);
        return true;
    }
    return false;
}

// ----- The home screen -----

void Autoplay::onHome() {
    if (awayUntilWall_) return;
    if (!engine::findText(p_, "PLAY")) {
        think(300, 600);
        return;
    }
    // The hearts: full ones are the plays left. No heart bar: plays without end.
    const bool counted = shown("heartBar");
    int plays = 0;
    for (int i = 1; i <= 5; ++i) {
        for (const auto& h : engine::findNamed(p_, ("heart" + std::to_string(i)).c_str()))
            if (shownAlpha(*h.object) > 0.5) ++plays;
    }
    if (!homeDecided_) {
        homeDecided_ = true;
        if (chance() < kSocialChance && tapNamed("addFriendButton")) {
            ++ledger_.connects;
            rewardTaken();
            lastProgress_ = now();
            think(800, 1600);
            return;
        }
    }
    if (!counted || plays > 0) {
        if (tapText("PLAY")) lastProgress_ = now();
        think(1200, 2500);
        return;
    }
    // No play left: sometimes a look at the offers, else the phone goes away until one is back.
    if (chance() < 0.15) {
        tapText("PLAY");
        think();
        return;
    }
    // The countdown to the next play, read from the text shown where it stands.
    std::optional<int64_t> waitMs;
    for (const auto& c : engine::findNamed(p_, "playsCountdown")) {
        for (const auto& t : engine::visibleTexts(p_)) {
            const auto m = t.centre();
            if (m.x >= c.bounds.xMin && m.x <= c.bounds.xMax && m.y >= c.bounds.yMin && m.y <= c.bounds.yMax)
                if (auto ms = countdownMs(t.text)) waitMs = ms;
        }
    }
    if (!waitMs) {
        think(1000, 2000);
        return;
    }
    if (!p_.isHeadless()) {
        // In a window the player sits and watches the countdown.
        think(1000, 2000);
        lastProgress_ = now();
        return;
    }
    const int64_t away = *waitMs + between(kAwayExtraMinMs, kAwayExtraMaxMs);
    ++ledger_.aways;
    ledger_.awayMs += away;
    awayUntilWall_ = wallMs() + away;
    p_.suspend();
}

// ----- The power-up screen -----

void Autoplay::onBonus() {
    auto coinsText = engine::findNamed(p_, "coinsAvailable");
    std::optional<int64_t> coins = coinsText.empty() ? std::nullopt : digitsOf(coinsText.front().text);
    auto playButton = engine::findText(p_, "PLAY");
    if (!coins || !playButton) {
        think(300, 600);
        return;
    }
    // The costs in the power-up table, by column; one already chosen shows a tick instead.
    auto table = engine::findNamed(p_, "powerUpTable");
    std::vector<std::pair<engine::SeenObject, int64_t>> costs;
    if (!table.empty()) {
        const engine::Bounds tb = table.front().bounds;
        for (auto& t : engine::visibleTexts(p_)) {
            const auto c = t.centre();
            if (c.x < tb.xMin || c.x > tb.xMax || c.y < tb.yMin || c.y > tb.yMax) continue;
            if (auto cost = digitsOf(t.text); cost && *cost > 0) costs.emplace_back(t, *cost);
        }
    }
    if (!bonusCoinsAtEntry_) {
        // The screen slides in: wait until it stands still before reading it.
        if (now() - screenSince_ < 700) {
            think(200, 400);
            return;
        }
        // What stays chosen from the last visit is already taken off the coins shown.
        std::set<int> columns;
        for (const auto& [seen, cost] : costs) {
            const int column = static_cast<int>(std::lround(seen.centre().x / 20));
            columns.insert(column);
            knownCosts_[column] = cost;
        }
        int64_t chosen = 0;
        for (const auto& [column, cost] : knownCosts_)
            if (!columns.count(column)) chosen += cost;
        bonusCoinsAtEntry_ = *coins + chosen;
        bonusFirstLevel_ = engine::findText(p_, "BACK").has_value();
        checkCoins(*coins + chosen);
    }
    if (!bonusShoppingDone_) {
        bonusShoppingDone_ = true;
        if (chance() < kBuyPowerUpChance) {
            // The costs shown that the coins cover.
            std::vector<engine::SeenObject> affordable;
            for (const auto& [seen, cost] : costs)
                if (cost <= *coins) affordable.push_back(seen);
            if (!affordable.empty()) {
                const auto& pick = affordable[static_cast<size_t>(between(0, static_cast<int64_t>(affordable.size()) - 1))];
                ++ledger_.powerUps;
                tap(pick.centre());
                lastProgress_ = now();
                think(600, 1400);
                return;
            }
        }
    }
    // PLAY with what is bought; a tap that did not take (the screen still moving) is repeated.
    playTappedWithCoins_ = coins;
    if (ledger_.coins && !rewardPending_ && bonusCoinsAtEntry_) expectCoins(*ledger_.coins - (*bonusCoinsAtEntry_ - *coins));
    tap(playButton->centre());
    lastProgress_ = now();
    think(kRetryMs, kRetryMs + 500);
}

// ----- The round -----

void Autoplay::onRound() {
    const int64_t t = now();
    // The end message is up: nothing to answer any more.
    for (const auto& m : engine::findNamed(p_, "endMessage")) {
        // The message is a shadowed text: a group whose texts are its children.
        bool says = false;
        for (const auto& t : engine::visibleTexts(p_)) {
            const auto c = t.centre();
            if (c.x >= m.bounds.xMin && c.x <= m.bounds.xMax && c.y >= m.bounds.yMin && c.y <= m.bounds.yMax &&
                t.text.find_first_not_of(' ') != std::string::npos)
                says = true;
        }
        if (says && shownAlpha(*m.object) > 0.1) {
            // The summary that follows pays the round's coins as it opens, before the player
            // sees how many.
            if (!balls_.empty() || !roundOverSeen_) engine::log("autoplay: the summary is paying coins");
            roundOverSeen_ = true;
            balls_.clear();
            think(300, 600);
            return;
        }
    }
    // The card: the numbers on it.
    std::set<std::string> card;
    for (const auto& c : engine::findNamed(p_, "cellNumber"))
        if (!c.text.empty()) card.insert(c.text);

    std::set<engine::DisplayObject*> present;
    BallSeen* toAnswer = nullptr;
    for (const auto& d : engine::findNamed(p_, "ballDisplay")) {
        const std::string content = ballContent(*d.object);
        if (content.empty()) continue;
        present.insert(d.object);
        BallSeen& b = balls_[d.object];
        const engine::Point c = d.centre();
        if (b.content != content) {
            b = BallSeen{content, c, t, between(kReactionMinMs, kReactionMaxMs), false, -1};
            continue;
        }
        b.atRest = std::abs(c.x - b.centre.x) < 0.01 && std::abs(c.y - b.centre.y) < 0.01;
        b.centre = c;
        if (b.answeredAt >= 0 && b.atRest && t - b.answeredAt > kRetryMs) b.answeredAt = -1;  // not taken
        if (b.answeredAt < 0 && b.atRest && t - b.firstSeen >= b.reaction) toAnswer = &b;
    }
    for (auto it = balls_.begin(); it != balls_.end();) it = present.count(it->first) ? std::next(it) : balls_.erase(it);
    if (!toAnswer) return;

    bool tick = false;
    if (toAnswer->content == "clock") {
        tick = true;
    } else if (toAnswer->content == "skull") {
        tick = false;
    } else {
        tick = card.count(toAnswer->content) > 0;
        if (chance() < kMistakeRate) {
            tick = !tick;
            ++ledger_.mistakes;
        }
    }
    ++ledger_.balls;
    toAnswer->answeredAt = t;
    lastProgress_ = t;
    if (chance() < kKeyRate) {
        press(tick ? (chance() < 0.5 ? "right" : "x") : (chance() < 0.5 ? "left" : "z"));
    } else if (!tapNamed(tick ? "tickButton" : "crossButton")) {
        toAnswer->answeredAt = -1;
        --ledger_.balls;
    }
}

// ----- The summary -----

void Autoplay::onSummary() {
    for (const auto& v : engine::findNamed(p_, "summaryValue4"))
        if (auto n = digitsOf(v.text)) summaryCoins_ = n;
    for (const char* label : {"NEXT LEVEL", "CONTINUE"}) {
        auto b = engine::findText(p_, label);
        if (!b || shownAlpha(*b->object) < 0.99) continue;
        summaryNextLevel_ = std::string_view(label) == "NEXT LEVEL";
        summaryPressed_ = true;
        if (ledger_.coins && !rewardPending_) expectCoins(*ledger_.coins + summaryCoins_.value_or(0));
        tap(b->centre());
        lastProgress_ = now();
        think(kRetryMs, kRetryMs + 800);
        return;
    }
    think(300, 700);
}

std::string Autoplay::summary() const {
    const Ledger& l = ledger_;
    std::ostringstream s;
    s << l.gamesPlayed << " games played (" << l.gamesStarted << " begun), " << l.rounds << " rounds, " << l.balls
      << " balls answered (" << l.mistakes << " on purpose wrong), " << l.powerUps << " power-ups, coins "
      << (l.coins ? std::to_string(*l.coins) : std::string("unknown")) << " (spent " << l.coinsSpent << ", won "
      << l.coinsWon << ", " << l.coinChecks << " checks, " << l.coinMismatches << " mismatches), " << l.connects
      << " connects, " << l.invites << " invitations, " << l.rewards << " rewards, away " << l.aways << " times ("
      << l.awayMs / 1000 << " s)";
    return s.str();
}

}  // namespace game
