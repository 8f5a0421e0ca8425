#pragma once
// Where everything of the round's screen sits, worked out from the visible screen's edges and
// the ad banner, so that a short phone, a tall phone and a tablet all look right: the top bar
// hangs from the top edge, the ball and the answer buttons stand on the banner (or on the
// bottom edge when ads are removed), the buttons hug the side edges and the card sits in the
// middle of the room left between the top bar and the ball.

#include "engine/display/geometry.hpp"

namespace game {

struct GameScreenLayout {
    /// The visible screen in content units, and the banner kept free at the bottom.
    struct Screen {
        double topY = 0, bottomY = 480, leftX = 0, rightX = 320;
        double bannerHeight = 50;
        bool adsRemoved = false;
    };

    // Sizes of the pieces in content units.
    static constexpr double kBoardWidth = 320, kBoardHeight = 120;
    /// The card's cells lie on a square pitch of a ninth of the board's width.
    static constexpr double kCellPitch = 320.0 / 9.0;
    static constexpr double kBallSize = 110;
    static constexpr double kButtonWidth = 71, kButtonHeight = 124;
    static constexpr double kShieldSize = 32;
    static constexpr double kIconSize = 77;
    static constexpr double kFlashDepth = 50;
    static constexpr double kTopBarHeight = 92;
    /// The ball stands this far above the banner.
    static constexpr double kBallAboveBanner = 10;
    /// The answer buttons' lower ends stand this far above the banner.
    static constexpr double kButtonsAboveBanner = 8;

    Screen screen;
    double centreX = 160;

    // The top bar is a group whose origin sits at (0, topY); these are its members' places
    // inside it.
    engine::Point multiplier;  ///< left end, vertical centre of the multiplier text
    engine::Point shields[2];  ///< centres, left then right
    engine::Point clock;       ///< centre of the clock frame and text
    engine::Point pause;
    engine::Point score;       ///< centre of the score panel
    engine::Point leftQuillow, rightQuillow;

    /// Centre of the board on the screen.
    engine::Point board;
    /// Centre of the ball display at rest: its start height, also the end message's height.
    engine::Point ball;
    /// Centres of the answer buttons in their place.
    engine::Point tick, cross;
    /// The lower edge of the usable screen: the banner's top, or the bottom edge.
    double usableBottom = 480;

    /// The layout for `screen`.
    static GameScreenLayout compute(const Screen& screen);

    /// Centre of cell (row, column) on the screen, the board at rest.
    engine::Point cell(int row, int column) const;
    /// Centre of cell (row, column) relative to the board's centre.
    static engine::Point cellOffset(int row, int column);
    /// The clock's centre on the screen (where a taken clock ball flies).
    engine::Point clockOnScreen() const { return {clock.x, screen.topY + clock.y}; }
    /// The y where the top bar's group rests.
    double topBarY() const { return screen.topY; }
    /// Off-screen places the pieces slide in from and out to.
    double topBarHiddenY() const { return screen.topY - kTopBarHeight - 20; }
    double boardHiddenX() const { return screen.rightX + kBoardWidth / 2 + 10; }
    double belowScreenY(double height) const { return screen.bottomY + height / 2 + 10; }
};

}  // namespace game
