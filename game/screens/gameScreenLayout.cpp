#include "game/screens/gameScreenLayout.hpp"

#include <algorithm>

namespace game {

GameScreenLayout GameScreenLayout::compute(const Screen& screen) {
    GameScreenLayout l;
    l.screen = screen;
    l.centreX = (screen.leftX + screen.rightX) / 2;

    // Top bar, relative to its group at (0, topY): a first row with the multiplier and its
    // shields, the clock and the pause button; a second with the score panel between the two
    // quillows peeking in from the edges.
    const double row1 = 24, row2 = 64;
    l.multiplier = {screen.leftX + 8, row1};
    l.shields[0] = {screen.leftX + 74, row1};
    l.shields[1] = {screen.leftX + 106, row1};
    l.clock = {l.centreX, row1};
    l.pause = {screen.rightX - 26, row1};
    l.score = {l.centreX, row2};
    l.leftQuillow = {screen.leftX + 25, row2 + 2};
    l.rightQuillow = {screen.rightX - 25, row2 + 2};

    // While ads are shown the banner takes the bottom strip; without them the pieces that
    // stand on it come half a banner lower.
    const double lift = screen.adsRemoved ? screen.bannerHeight / 2 : screen.bannerHeight;
    l.usableBottom = screen.adsRemoved ? screen.bottomY : screen.bottomY - screen.bannerHeight;
    l.ball = {l.centreX, screen.bottomY - lift - kBallAboveBanner - kBallSize / 2};
    const double buttonsY = screen.bottomY - lift - kButtonsAboveBanner - kButtonHeight / 2;
    l.cross = {screen.leftX + kButtonWidth / 2, buttonsY};
    l.tick = {screen.rightX - kButtonWidth / 2, buttonsY};

    // The card in the room between the top bar and the ball, a little nearer the top on a
    // tall screen where that room is generous.
    const double roomTop = screen.topY + kTopBarHeight;
    const double roomBottom = l.ball.y - kBallSize / 2;
    const double room = roomBottom - roomTop;
    const double spare = std::max(0.0, room - kBoardHeight);
    l.board = {l.centreX, roomTop + spare * 0.3 + kBoardHeight / 2};
    return l;
}

engine::Point GameScreenLayout::cellOffset(int row, int column) {
    return {(column - 4) * kCellPitch, (row - 1) * kCellPitch};
}

engine::Point GameScreenLayout::cell(int row, int column) const {
    const auto o = cellOffset(row, column);
    return {board.x + o.x, board.y + o.y};
}

}  // namespace game
