#include "game/popups/gameCountdownPopup.hpp"

#include "engine/app/platform.hpp"
#include "game/config/edition.hpp"
#include "game/gameScripts/soundManager.hpp"
#include "game/screens/uiBuilder.hpp"
#include "game/scripts/hwBtnHandler.hpp"

namespace game {

GameCountdownPopup::GameCountdownPopup(const GameScreen::Services& services) : s_(services) {}

GameCountdownPopup::~GameCountdownPopup() { timer_.cancel(); }

const std::string& GameCountdownPopup::text() const { return text_->text(); }

void GameCountdownPopup::created() {
    view().name = kName;
    text_ = view().insert(s_.uiBuilder.BuildDropShadowText("", s_.edition.londrinaSolid, kTextSize));
    text_->name = "countdownText";
}

void GameCountdownPopup::entered() {
    const auto& m = s_.platform.metrics();
    const bool adsRemoved = s_.adsRemoved && s_.adsRemoved();
    UiBuilder::UpdateEmbosedText(*text_, std::string());
    text_->x = (m.leftX + m.rightX) / 2;
    text_->y = (m.topY + m.bottomY) / 2 + kBelowCentre + (adsRemoved ? s_.bannerHeight / 2 : 0);
    counter_ = 4;
    s_.hwBtnHandler.setBackFunc({});
    timer_.cancel();
    timer_ = s_.platform.timers().after(kStepMs, [this] { step(); });
}

void GameCountdownPopup::left() { timer_.cancel(); }

void GameCountdownPopup::step() {
    --counter_;
    switch (counter_) {
        case 3:
        case 2:
            s_.sounds.Tick(kTickLevel);
            UiBuilder::UpdateEmbosedText(*text_, s_.getString(counter_ == 3 ? "Ready" : "Set"));
            timer_ = s_.platform.timers().after(kStepMs, [this] { step(); });
            break;
        default:
            s_.sounds.GameStart();
            scenes().hideOverlay();
            break;
    }
}

}  // namespace game
