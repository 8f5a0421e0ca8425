#pragma once
// The picture of the splash and loading screens: the game logo in the upper half and the
// maker's block (logo and copyright notice) near the bottom of the visible screen.

#include <functional>

namespace engine {
class Group;
class Image;
}  // namespace engine

namespace game {

class Game;
class MultilineText;

class StartPicture {
public:
    static constexpr double kLogoWidth = 344, kLogoHeight = 298;
    /// The logo's top edge lies this far above the content centre.
    static constexpr double kLogoTopAboveCentre = 190;
    static constexpr double kMakerWidth = 115, kMakerHeight = 55;
    /// The notice's top lies this far below the maker logo's bottom edge.
    static constexpr double kNoticeGap = 20;
    static constexpr double kNoticeSize = 14;
    /// The maker block's bottom stays this far above the bottom of the visible screen.
    static constexpr double kBottomMargin = 10;
    static constexpr int kSlideMs = 500;

    /// Builds both blocks into `view`.
    StartPicture(Game& game, engine::Group& view);

    /// Puts both blocks in their places (each time the scene is entered).
    void place();
    /// Slides the maker block down until its origin lies half its height below the visible
    /// bottom, and the logo block up until its origin lies its own height above the visible
    /// top, both over 500 ms with in-expo easing.
    void slideAway();

    engine::Group* logoBlock() const { return logoBlock_; }
    engine::Group* makerBlock() const { return makerBlock_; }
    MultilineText* notice() const { return notice_; }
    /// The two blocks' heights.
    double logoBlockHeight() const { return kLogoHeight; }
    double makerBlockHeight() const;

private:
    Game& game_;
    engine::Group* logoBlock_ = nullptr;
    engine::Group* makerBlock_ = nullptr;
    MultilineText* notice_ = nullptr;
};

}  // namespace game
