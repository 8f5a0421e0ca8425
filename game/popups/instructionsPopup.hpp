#pragma once
// The overlay "instructionsPopup": the tutorial, eight cards that rise up the screen one
// after another, 2100 ms apart, each taking ten seconds to cross it. It has no controls and
// the back key does nothing; it hides itself when the last card has gone. A player with
// infinite plays never sees the card about plays; an edition without the social network
// never sees the one about friends.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/timers.hpp"
#include "game/screens/screen.hpp"

namespace engine {
class Group;
class Rect;
}  // namespace engine

namespace game {

class InstructionsPopup : public Screen {
public:
    static constexpr const char* kName = "instructionsPopup";
    static constexpr int kPanels = 8;
    static constexpr int64_t kPanelIntervalMs = 2100;
    static constexpr double kPanelMoveMs = 10000;
    static constexpr double kPanelWidth = 320, kPanelHeight = 120;
    static constexpr double kTintOpacity = 0.7;
    static constexpr double kTintInMs = 500, kTintOutMs = 500;
    static constexpr int64_t kHideAfterMs = 510;
    /// The cards that some players skip.
    static constexpr int kPlaysPanel = 3, kFriendsPanel = 4;

    explicit InstructionsPopup(Game& game);
    ~InstructionsPopup() override;

    /// The card started last (1..8; 0 before entry).
    int panelNumber() const { return panel_; }
    /// Card `n` (1..8).
    engine::Group* panel(int n) const { return n >= 1 && n <= kPanels ? panels_[static_cast<size_t>(n - 1)] : nullptr; }
    /// The cards in the order they were started on this visit.
    const std::vector<int>& started() const { return started_; }

protected:
    void created() override;
    void entered() override;
    void left() override;

private:
    void buildPanel(int n);
    void startPanel(int n);
    void tick();
    void finish();

    engine::Rect* tint_ = nullptr;
    std::array<engine::Group*, kPanels> panels_{};
    int panel_ = 0;
    std::vector<int> started_;
    engine::TimerHandle timer_;
};

}  // namespace game
