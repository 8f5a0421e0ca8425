/*
 * Builds two blocks, a logo and a second logo with a notice under it, and moves them as units. The
 * constructor ends with place(), which needs the notice because the lower block's height depends
 * on its text. slideAway() only starts tweens; a later place() cancels them and restores the
 * positions.
 */
#include "game/screens/startPicture.hpp"

#include "engine/app/platform.hpp"
#include "engine/display/image.hpp"
#include "game/game.hpp"
#include "game/scripts/textUtil.hpp"

namespace game {

namespace {
constexpr double kCentreX = engine::Metrics::kContentWidth / 2;
constexpr double kCentreY = engine::Metrics::kContentHeight / 2;
}  // namespace

StartPicture::StartPicture(Game& game, engine::Group& view) : game_(game) {
    engine::Resources& res = game.platform().resources();

    // Each block's origin is the centre of its logo.
    logoBlock_ = view.add<engine::Group>();
    logoBlock_->name = "logoBlock";
    logoBlock_->add<engine::Image>(res, "assets/images/gameLogo.png", kLogoWidth, kLogoHeight);

    makerBlock_ = view.add<engine::Group>();
    makerBlock_->name = "makerBlock";
    makerBlock_->add<engine::Image>(res, "assets/images/vmLogo.png", kMakerWidth, kMakerHeight);
    notice_ = game.textUtil().newCenteredMultilineText(*makerBlock_, game.getString("copyrightNotice"),
                                                      game.edition().russoOne, kNoticeSize);
    // The notice's block is centred on its own origin: its top goes kNoticeGap below the logo.
    notice_->y = kMakerHeight / 2 + kNoticeGap + notice_->blockHeight() / 2;
    place();
}

double StartPicture::makerBlockHeight() const { return kMakerHeight + kNoticeGap + notice_->blockHeight(); }

void StartPicture::place() {
    const engine::Metrics& m = game_.metrics();
    // A slide still running would carry the blocks off again after they are placed.
    engine::tween::cancelAll(logoBlock_);
    engine::tween::cancelAll(makerBlock_);
    logoBlock_->x = kCentreX;
    // The origin is the logo's centre: 190 - 149 puts it 41 above the content centre.
    logoBlock_->y = kCentreY - kLogoTopAboveCentre + kLogoHeight / 2;
    makerBlock_->x = kCentreX;
    // The origin is the small logo's centre, so the block reaches its height less 27.5 below it.
    // With a height of 115 the origin lies 97.5 above the visible bottom.
    makerBlock_->y = m.bottomY - kBottomMargin - (makerBlockHeight() - kMakerHeight / 2);
}

void StartPicture::slideAway() {
    const engine::Metrics& m = game_.metrics();
    const engine::TweenOptions options{.time = kSlideMs, .easing = engine::ease::inExpo};
    // The block's top is 27.5 above its origin, less than half its height, so it ends fully out of
    // view.
    engine::tween::to(makerBlock_, {.y = m.bottomY + makerBlockHeight() / 2}, options);
    engine::tween::to(logoBlock_, {.y = m.topY - logoBlockHeight()}, options);
}

}  // namespace game
