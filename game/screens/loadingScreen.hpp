#pragma once
// The screen shown once start-up has loaded everything: the splash picture again. After a
// moment it reconnects a player who uses the social network (through the connect overlay),
// then slides its picture away and hands over to the home screen. Leaving it sets the
// background fans turning.

#include <memory>
#include <string>

#include "game/screens/screen.hpp"
#include "game/screens/startPicture.hpp"

namespace game {

class LoadingScreen : public Screen {
public:
    static constexpr int kFirstWaitMs = 100;
    static constexpr int kLeaveAfterMs = 550;
    static constexpr const char* kConnectOverlay = "facebookPopup";

    explicit LoadingScreen(Game& game) : Screen(game) {}
    const StartPicture* picture() const { return picture_.get(); }

protected:
    void created() override;
    void entered() override;
    void left() override;
    void overlayEnded(const std::string& overlay) override;

private:
    void afterFirstWait();
    void leave();

    std::unique_ptr<StartPicture> picture_;
    bool leaving_ = false;
};

}  // namespace game
