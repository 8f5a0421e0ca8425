/*
 * Counts a round in with a chain of one-shot timers, each step arming the next. created() makes
 * the empty text once; entered() resets the text, its position and the counter and arms the first
 * step; left() and the destructor cancel whichever step is pending.
 */
#include "game/popups/gameCountdownPopup.hpp"

#include "engine/app/platform.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/gameScripts/soundManager.hpp"
#include "game/screens/uiBuilder.hpp"
#include "game/scripts/lib_ad.hpp"

namespace game {

GameCountdownPopup::~GameCountdownPopup() { timer_.cancel(); }

const std::string& GameCountdownPopup::text() const { return text_->text(); }

void GameCountdownPopup::created() {
    view().name = kName;
    text_ = view().insert(game().uiBuilder().BuildDropShadowText("", game().edition().londrinaSolid, kTextSize));
    text_->name = "countdownText";
}

void GameCountdownPopup::entered() {
    const auto& m = game().metrics();
    const PlayerDetails* profile = game().playerDetails();
    const bool adsRemoved = profile && profile->adsRemoved;
    UiBuilder::UpdateEmbosedText(*text_, std::string());
    text_->x = (m.leftX + m.rightX) / 2;
    // With ads removed the text sits half a banner's height lower.
    text_->y = (m.topY + m.bottomY) / 2 + kBelowCentre + (adsRemoved ? LibAds::bannerHeight / 2 : 0);
    counter_ = 4;
    setBackFunc({});
    timer_.cancel();
    timer_ = game().platform().timers().after(kStepMs, [this] { step(); });
}

void GameCountdownPopup::left() { timer_.cancel(); }

void GameCountdownPopup::step() {
    // From 4 the three steps give 3 (Ready), 2 (Set) and 1, which falls through to the start sound
    // and arms no further timer.
    --counter_;
    SoundManager& sounds = *game().soundManager();
    if (counter_ > 1) {
        sounds.Tick(kTickLevel);
        UiBuilder::UpdateEmbosedText(*text_, game().getString(counter_ == 3 ? "Ready" : "Set"));
        timer_ = game().platform().timers().after(kStepMs, [this] { step(); });
        return;
    }
    sounds.GameStart();
    scenes().hideOverlay();
}

}  // namespace game
