/*
 * Drives the real game without a window, so a tool can play rounds by tapping the answer buttons.
 * The constructor starts the game on a simulated device; toHome or enterRound then brings up a
 * scene, and playUntil answers ball after ball. Waiting is measured on the headless clock, which
 * runUntil moves on frame by frame. The round must be entered before anything asks for its screen
 * or its state.
 */
#include "tools/round-tour/roundPlayer.hpp"

#include "engine/app/platform.hpp"
#include "engine/core/log.hpp"
#include "game/config/buildSettings.hpp"
#include "game/config/edition.hpp"
#include "game/game.hpp"

namespace roundtools {

std::optional<engine::DeviceProfile> deviceNamed(const std::string& name) {
    auto r = engine::loadDeviceProfile(name, std::filesystem::path(QUILLOW_SOURCE_DIR) / "devices");
    if (!r.profile) {
        engine::log(r.error);
        return std::nullopt;
    }
    // Both languages are pinned to English, whatever the device profile says.
    r.profile->interfaceLanguage = "en";
    r.profile->localeLanguage = "en";
    return r.profile;
}

RoundPlayer::RoundPlayer(const engine::DeviceProfile& device, const std::filesystem::path& screenshotDir) {
    headless_ = std::make_unique<engine::Headless>(
        engine::HeadlessOptions{.device = device, .seed = 1, .screenshotDir = screenshotDir});
    // No backend: the clock sync fails at once and the game plays offline.
    auto settings = game::buildSettingsFor(game::editionFor(device));
    settings.backend.scheme = "http";
    settings.backend.host = "127.0.0.1";
    settings.backend.port = 1;
    headless_->start([this, settings](engine::Platform& p) {
        auto made = std::make_shared<game::Game>(p, game::GameOptions{.buildSettings = settings});
        // Only a plain pointer is kept here; the shared pointer returned below hands the game to
        // the platform's side.
        game_ = made.get();
        made->start();
        return made;
    });
}

RoundPlayer::~RoundPlayer() = default;

bool RoundPlayer::toHome() {
    return runUntil([this] { return platform().scenes().currentName() == "homeScreen"; }, 10000);
}

void RoundPlayer::enterRound(const game::GameScreenParams& params) {
    platform().scenes().gotoScene(game::GameScreen::kName, params);
    headless_->frame();
}

game::GameScreen& RoundPlayer::screen() {
    return dynamic_cast<game::GameScreen&>(*platform().scenes().find(game::GameScreen::kName));
}

// The condition is tested before the deadline, so a maxMs of 0 still tests it once and runs no
// frame.
bool RoundPlayer::runUntil(const std::function<bool()>& done, int64_t maxMs) {
    const int64_t end = headless_->now() + maxMs;
    while (!done()) {
        if (headless_->now() >= end) return false;
        headless_->frame();
    }
    return true;
}

// A round that ends also stops the wait, but counts as false.
bool RoundPlayer::waitForBall(int64_t maxMs) {
    return runUntil([this] { return round().acceptsAnswers() || round().roundOver(); }, maxMs) &&
           !round().roundOver();
}

void RoundPlayer::tap(const std::string& name) {
    auto found = headless_->findNamed(name);
    if (found.empty()) return;
    const auto c = found.front().centre();
    headless_->tap(c.x, c.y);
}

namespace {

// A number is ticked only when it is on the card; extra time is always ticked and game over always
// crossed.
bool tickIsRight(const game::GameRound& r) {
    switch (r.ballType()) {
        case game::BallType::eNumber: return r.card().isOnCard(r.ballValue());
        case game::BallType::eExtraTime: return true;
        case game::BallType::eGameOver: return false;
    }
    return false;
}

}  // namespace

void RoundPlayer::answerRightly() { tap(tickIsRight(round()) ? "tickButton" : "crossButton"); }

void RoundPlayer::answerWrongly() { tap(tickIsRight(round()) ? "crossButton" : "tickButton"); }

// True only when stop holds while a ball awaits its answer. The deadline is tested between balls,
// so one wait and one think can overrun maxMs.
bool RoundPlayer::playUntil(const std::function<bool()>& stop, int64_t thinkMs, int64_t maxMs) {
    const int64_t end = headless_->now() + maxMs;
    while (headless_->now() < end) {
        if (!waitForBall()) return false;
        if (stop()) return true;
        if (thinkMs > 0) headless_->advance(thinkMs);
        // The ball may have stopped taking answers during the thinking time.
        if (!round().acceptsAnswers()) return false;
        answerRightly();
    }
    return false;
}

}  // namespace roundtools
