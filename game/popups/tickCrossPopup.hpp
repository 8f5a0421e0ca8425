#pragma once
// The shape shared by the two yes-or-no dialogs, "pausePopup" and "quitAppPopup": the small
// dialog panel with a title, the long tick button ("quitTick") at its lower right and the
// long cross ("quitCross") at its lower left. The cross and the back key take the same way
// out; only the cross clicks and squeezes. The buttons stand at their full size each time the
// dialog comes up.

#include <string>

#include "game/popups/overlay.hpp"

namespace engine {
class Button;
}

namespace game {

class TickCrossPopup : public Overlay {
public:
    static constexpr double kButtonWidth = 118, kButtonHeight = 44;
    static constexpr double kTitleSize = 26;

    engine::Button* tickButton() const { return tick_; }
    engine::Button* crossButton() const { return cross_; }

protected:
    /// Where the parts go, in content units; the panel is centred at (160, boxY).
    struct Layout {
        std::string titleKey;
        double boxY = 240;
        double titleY = 0;
        double tickX = 0, crossX = 0, buttonsY = 0;
    };

    TickCrossPopup(Game& game, Look look, Layout layout);

    /// What the tick does, after the press feedback.
    virtual void tick() = 0;
    /// What the cross does, after the press feedback, and the back key without it.
    virtual void cross() = 0;

    void build() override;
    void prepare() override;
    BackFunc backFunction() override;
    /// Enter and Space: the tick, as its press.
    BackFunc confirmFunction() override;

private:
    Layout layout_;
    engine::Button* tick_ = nullptr;
    engine::Button* cross_ = nullptr;
};

}  // namespace game
