/*
 * Puts one request to the player and later acts on the answer. prepare() turns the opening
 * parameters into a mode, and the mode selects the title, the text and the flag that accept()
 * sets; declining closes without a flag. carryOut() is static and works from the flags alone, so
 * it needs no overlay: it consumes them, then starts the rating or the like check and books the
 * reward on the profile.
 */
#include "game/popups/rateOrLike.hpp"

#include "engine/app/platform.hpp"
#include "engine/core/log.hpp"
#include "engine/display/text.hpp"
#include "engine/input/button.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/screens/uiBuilder.hpp"
#include "game/scripts/lib_rate.hpp"
#include "game/scripts/likeCheck.hpp"

namespace game {

namespace {

constexpr double kTitleY = 158;
constexpr double kSalesTextY = 214;
constexpr double kSalesTextSize = 18;
constexpr double kButtonsY = 306;
constexpr double kCrossX = 88, kTickX = 232;
// With these widths the cross spans x 29 to 147 and the tick 173 to 291, which leaves 26 units
// between them.
constexpr double kButtonWidth = 118, kButtonHeight = 44;

}  // namespace

std::optional<RateOrLike::Mode> RateOrLike::modeOf(const RateOrLikeParams& params) {
    if (params.rateGame) return Mode::rateGame;
    if (params.likeUs) return Mode::likeUs;
    if (params.likeGame) return Mode::likeGame;
    return std::nullopt;
}

const char* RateOrLike::titleKey(Mode mode) {
    switch (mode) {
        case Mode::rateGame: return "rateGameTitle";
        case Mode::likeUs: return "likeUsTitle";
        case Mode::likeGame: return "likeGameTitle";
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // when a new mode is not handled here.
    return "";
}

const char* RateOrLike::salesTextKey(Mode mode) {
    switch (mode) {
        case Mode::rateGame: return "rateGameSalesText";
        case Mode::likeUs: return "likeUsSalesText";
        case Mode::likeGame: return "likeGameSalesText";
    }
    return "";
}

const char* RateOrLike::flagOf(Mode mode) {
    switch (mode) {
        case Mode::rateGame: return kRatedGame;
        case Mode::likeUs: return kLikedUs;
        case Mode::likeGame: return kLikedGame;
    }
    return "";
}

RateOrLike::RateOrLike(Game& game)
    : Overlay(game, {.style = Style::offer, .tintOpacity = kTintOpacity, .raiseForAds = false}) {}

void RateOrLike::build() {
    engine::Resources& res = game().platform().resources();
    addSmallDialogBox();
    // The request is not known when the controls are built, so both texts start blank and
    // prepare() fills them on each visit.
    title_ = addTitle(" ", kTitleY, 26);
    salesText_ = panel().add<engine::Text>(res, engine::TextOptions{.text = " ",
                                                                    .font = game().edition().russoOne,
                                                                    .fontSize = kSalesTextSize,
                                                                    .align = engine::TextAlign::center,
                                                                    .color = engine::colors::white});
    salesText_->name = "salesText";
    salesText_->x = engine::Metrics::kContentWidth / 2;
    salesText_->y = kSalesTextY;

    // The player's answer is carried out without a click or a squeeze: the request is the
    // game's, and the answer should feel like no effort at all.
    cross_ = panel().add<engine::Button>(res, engine::ButtonOptions{.defaultFile = "assets/images/crossLong.png",
                                                                    .width = kButtonWidth,
                                                                    .height = kButtonHeight,
                                                                    .onRelease = [this](engine::Button&) { decline(); }});
    cross_->name = "cross";
    cross_->x = kCrossX;
    cross_->y = kButtonsY;
    tick_ = panel().add<engine::Button>(res, engine::ButtonOptions{.defaultFile = "assets/images/tickLong.png",
                                                                   .width = kButtonWidth,
                                                                   .height = kButtonHeight,
                                                                   .onRelease = [this](engine::Button&) { accept(); }});
    tick_->name = "tick";
    tick_->x = kTickX;
    tick_->y = kButtonsY;
}

void RateOrLike::prepare() {
    const RateOrLikeParams* params = this->params<RateOrLikeParams>();
    // Missing parameters and parameters with no request set both end as an empty mode, and so take
    // the same way out below.
    mode_ = params ? modeOf(*params) : std::nullopt;
    if (!mode_) {
        // Nothing to ask: go again without a flag, as a declined request would.
        engine::log("rateOrLike: opened without a request");
        // Wipes the texts of an earlier visit, which would otherwise slide in again.
        UiBuilder::UpdateEmbosedText(*title_, std::string(" "));
        salesText_->setText(" ");
        // Deferred because entered() cancels the panel's tweens and starts the slide in after
        // prepare() returns; closing here directly would have its slide out undone.
        after(0, [this] { close(); });
        return;
    }
    UiBuilder::UpdateEmbosedText(*title_, game().getString(titleKey(*mode_)));
    salesText_->setText(game().getString(salesTextKey(*mode_)));
}

void RateOrLike::accept() {
    // Enter or the tick can arrive before the deferred close of a visit without a request, when
    // there is no mode to take a flag from.
    if (!mode_) return;
    closeThen([this] { setFlag(flagOf(*mode_), true); });
}

void RateOrLike::decline() { close(); }

Overlay::BackFunc RateOrLike::confirmFunction() {
    return [this] { accept(); };
}

std::optional<std::string> RateOrLike::carryOut(Game& game) {
    engine::SceneManager& scenes = game.platform().scenes();
    std::optional<std::string> acted;
    // One flag at most is set; all three are cleared so that none is left for a later visit.
    for (const char* flag : {kRatedGame, kLikedGame, kLikedUs}) {
        // Read before it is cleared. An unset flag gives an empty value, which like false does not
        // count as an answer.
        const std::optional<bool> value = scenes.flag(flag);
        scenes.clearFlag(flag);
        // The first true flag wins, but the loop goes on so that the rest are cleared too: with
        // likedGame and likedUs both true, likedGame is acted on and likedUs is dropped.
        if (!acted && value == true) acted = flag;
    }
    if (!acted) return acted;

    PlayerDetails* profile = game.playerDetails();
    if (*acted == kRatedGame) {
        // The order matters: the rating is asked for even without a profile, but the coins are
        // booked only when rate() answers true and there is a profile to hold them.
        if (game.libRate() && game.libRate()->rate() && profile) profile->justRatedForCoins();
        return acted;
    }
    LikeCheck* likes = game.likeCheck();
    // The flag is still returned although no check starts, so the result tells which answer was
    // given and not that a reward followed.
    if (!likes || !profile) return acted;
    const bool ourGame = *acted == kLikedGame;
    const std::string& pageId = ourGame ? game.buildSettings().fbGamePageId : game.buildSettings().fbCompanyId;
    // The callback may run long after this function has returned, so it copies the profile pointer
    // and ourGame rather than referring to locals. The profile must still exist then, and its like
    // state is tested at that time, not now.
    likes->start(pageId, [profile, ourGame] {
        // The like is paid once, even should two checks of the page both find it.
        if (ourGame && !profile->likesGame) profile->justLikedGameForCoins();
        if (!ourGame && !profile->likesUs) profile->justLikedUsForCoins();
    });
    return acted;
}

}  // namespace game
