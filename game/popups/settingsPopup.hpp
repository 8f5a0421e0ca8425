#pragma once
// The overlay "settingsPopup", the home screen's help menu: "How To Play" (the tutorial),
// the social network logout (dimmed, and deaf to presses, while the player is not connected)
// and the build text. Every way out slides the panel away first; what follows the choice
// happens once it has gone. On the desktop two switches stand beside them, sound on or off
// and full screen, which act at once and keep the dialog up (the host keeps them in its own
// settings file).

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
    /// The desktop's switches, by name.
    static constexpr const char* kSoundButton = "soundButton";
    static constexpr const char* kFullScreenButton = "fullScreenButton";

    explicit SettingsPopup(Game& game);

    engine::Button* howToPlayButton() const { return howToPlay_; }
    engine::Button* logOutButton() const { return logOut_; }
    /// The desktop's switches; nullptr on a phone.
    engine::Button* soundButton() const { return sound_; }
    engine::Button* fullScreenButton() const { return fullScreen_; }
    engine::Button* closeButton() const { return close_; }
    engine::Text* buildText() const { return buildText_; }

protected:
    void build() override;
    void prepare() override;
    BackFunc backFunction() override;
    /// Enter and Space: the close button, as its press.
    BackFunc confirmFunction() override;

private:
    enum class Choice { close, howToPlay, logOut, toggleSound, toggleFullScreen };
    void press(engine::Button& button, Choice choice);
    void closeWith(Choice choice);
    void showDesktopSettings();
    static void fitLabel(engine::Button& button);
    void logOut();
    // Where the social network client comes in: ends its session and calls `done` when it
    // reports the logout complete.
    void logOutOfFacebook(std::function<void()> done);

    engine::Button* close_ = nullptr;
    engine::Button* howToPlay_ = nullptr;
    engine::Button* logOut_ = nullptr;
    engine::Button* sound_ = nullptr;
    engine::Button* fullScreen_ = nullptr;
    engine::Text* buildText_ = nullptr;
};

}  // namespace game
