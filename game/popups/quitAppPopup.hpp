#pragma once
// The overlay "quitAppPopup", opened by the back key on the home screen: the tick ends the
// program at once (the platform sends the exit event and closes the window); the cross and
// the back key slide the dialog away and return to the home screen.

#include "game/popups/overlay.hpp"

namespace engine {
class Button;
}

namespace game {

class QuitAppPopup : public Overlay {
public:
    static constexpr const char* kName = "quitAppPopup";

    explicit QuitAppPopup(Game& game);

    engine::Button* tickButton() const { return tick_; }
    engine::Button* crossButton() const { return cross_; }

protected:
    void build() override;
    void prepare() override;
    BackFunc backFunction() override;

private:
    engine::Button* tick_ = nullptr;
    engine::Button* cross_ = nullptr;
};

}  // namespace game
