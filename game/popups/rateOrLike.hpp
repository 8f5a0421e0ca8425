#pragma once
// The overlay "rateOrLike": after a round the game summary may put one request to the player
// for free coins: rate the game (100), like the maker's page (50) or like the game's page
// (50). The player must choose (the back key does nothing); the tick leaves the request's
// outcome flag for the summary, the cross leaves none. Neither button clicks or squeezes.
//
// carryOut() is what the summary does with the flag once the overlay has ended: the rating
// popup and its reward, or the page opened in the system browser with a like check when the
// player comes back (LikeCheck), which may complete long after the summary has gone.

#include <optional>
#include <string>

#include "game/popups/overlay.hpp"

namespace engine {
class Button;
class Text;
}  // namespace engine

namespace game {

class ShadowedText;

/// What the summary opens the overlay with: exactly one request set. Should more be set,
/// the first in the order rateGame, likeUs, likeGame is put.
struct RateOrLikeParams {
    bool rateGame = false;
    bool likeUs = false;
    bool likeGame = false;
};

class RateOrLike : public Overlay {
public:
    static constexpr const char* kName = "rateOrLike";
    /// The outcome flags, one per request.
    static constexpr const char* kRatedGame = "ratedGame";
    static constexpr const char* kLikedUs = "likedUs";
    static constexpr const char* kLikedGame = "likedGame";
    static constexpr double kTintOpacity = 0.7;

    enum class Mode { rateGame, likeUs, likeGame };
    /// The request `params` put (nothing when none is set).
    static std::optional<Mode> modeOf(const RateOrLikeParams& params);
    /// The string keys of the title and the sales text, and the flag of a mode.
    static const char* titleKey(Mode mode);
    static const char* salesTextKey(Mode mode);
    static const char* flagOf(Mode mode);

    /// What the summary does when the overlay has ended: reads the flags in the order
    /// ratedGame, likedGame, likedUs, clears them all and carries out the first that was set.
    /// Rating: the rating popup, and 100 coins when it was shown. Liking: the page opened on
    /// the mobile social site, and on the app's next return to the foreground the fan check,
    /// rewarded with 50 coins when it finds the like. Answers the flag acted on, if any.
    static std::optional<std::string> carryOut(Game& game);

    explicit RateOrLike(Game& game);

    /// The request put on this visit.
    std::optional<Mode> mode() const { return mode_; }
    engine::Button* tickButton() const { return tick_; }
    engine::Button* crossButton() const { return cross_; }

protected:
    void build() override;
    void prepare() override;
    /// Enter and Space: the tick.
    BackFunc confirmFunction() override;

private:
    void accept();
    void decline();

    std::optional<Mode> mode_;
    ShadowedText* title_ = nullptr;
    engine::Text* salesText_ = nullptr;
    engine::Button* tick_ = nullptr;
    engine::Button* cross_ = nullptr;
};

}  // namespace game
