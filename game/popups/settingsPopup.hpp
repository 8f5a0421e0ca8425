#pragma once
// The overlay "settingsPopup", the home screen's help menu: "How To Play" (the tutorial),
// the social network logout (dimmed, and deaf to presses, while the player is not connected)
// and the build text. Every way out slides the panel away first; what follows the choice
// happens once it has gone.

#include <functional>

#include "game/popups/overlay.hpp"

namespace engine {
class Button;
class Text;
}  // namespace engine

namespace game {

class SettingsPopup : public Overlay {
public:
    static constexpr const char* kName = "settingsPopup";
    /// The logout button's opacity while the player is not connected.
    static constexpr double kDimmedOpacity = 0.2;
    /// Buttons at this opacity or below ignore presses.
    static constexpr double kEnabledOpacity = 0.9;

    explicit SettingsPopup(Game& game);

    engine::Button* howToPlayButton() const { return howToPlay_; }
    engine::Button* logOutButton() const { return logOut_; }
    engine::Button* closeButton() const { return close_; }
    engine::Text* buildText() const { return buildText_; }

protected:
    void build() override;
    void prepare() override;
    BackFunc backFunction() override;
    /// Enter and Space: the close button, as its press.
    BackFunc confirmFunction() override;

private:
    enum class Choice { close, howToPlay, logOut };
    void press(engine::Button& button, Choice choice);
    void closeWith(Choice choice);
    void logOut();
    // Where the social network client comes in: ends its session and calls `done` when it
    // reports the logout complete.
    void logOutOfFacebook(std::function<void()> done);

    engine::Button* close_ = nullptr;
    engine::Button* howToPlay_ = nullptr;
    engine::Button* logOut_ = nullptr;
    engine::Text* buildText_ = nullptr;
};

}  // namespace game
