#pragma once
// The overlay "pausePopup": the round stands still while it is up and it asks whether to quit
// to the menu. The tick quits, the cross and the back key resume; the answer is left in the
// outcome flag "quitGame" for the game screen, which acts on it when the overlay has ended.

#include "engine/core/timers.hpp"
#include "engine/scene/scene.hpp"
#include "game/screens/gameScreen.hpp"

namespace engine {
class Button;
class Group;
class Rect;
}  // namespace engine

namespace game {

class ShadowedText;

class PausePopup : public engine::Scene {
public:
    static constexpr const char* kName = "pausePopup";
    static constexpr const char* kQuitFlag = "quitGame";
    static constexpr double kEntryMs = 300, kCloseMs = 500;
    static constexpr int64_t kHideAfterMs = 550;
    static constexpr double kTintOpacity = 0.6;
    static constexpr double kAdRaise = 25;

    explicit PausePopup(const GameScreen::Services& services);
    ~PausePopup() override;

    bool closing() const { return closing_; }

protected:
    void created() override;
    void entered() override;
    void left() override;

private:
    void choose(engine::Button& button, bool quit);
    void close();

    GameScreen::Services s_;
    engine::Rect* tint_ = nullptr;
    engine::Group* panel_ = nullptr;
    ShadowedText* title_ = nullptr;
    engine::Button* tick_ = nullptr;
    engine::Button* cross_ = nullptr;
    bool closing_ = false;
    engine::TimerHandle hideTimer_;
};

}  // namespace game
