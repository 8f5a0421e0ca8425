#pragma once
// The overlay "gameCountdownPopup": the "Ready", "Set" count that opens every round. It shows
// nothing for the first second, "Ready" in the second with a tick, "Set" in the third with a
// tick, and closes with the start sound 3 seconds after it appeared; its end starts play. The
// back key does nothing while it runs, and it cannot be cancelled.

#include <string>

#include "engine/core/timers.hpp"
#include "game/screens/screen.hpp"

namespace game {

class ShadowedText;

class GameCountdownPopup : public Screen {
public:
    static constexpr const char* kName = "gameCountdownPopup";
    static constexpr int64_t kStepMs = 1000;
    static constexpr double kTickLevel = 0.5;
    static constexpr double kTextSize = 40;
    /// The text's centre lies this far below the screen's centre.
    static constexpr double kBelowCentre = 100;

    explicit GameCountdownPopup(Game& game) : Screen(game) {}
    ~GameCountdownPopup() override;

    /// The text shown now ("" before "Ready").
    const std::string& text() const;

protected:
    void created() override;
    void entered() override;
    void left() override;

private:
    void step();

    ShadowedText* text_ = nullptr;
    int counter_ = 4;
    engine::TimerHandle timer_;
};

}  // namespace game
