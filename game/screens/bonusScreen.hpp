#pragma once
// The scene "bonusScreen": stands before every round. The player sees the score the round
// starts from and the coins they hold, picks any of the three power-ups paid for with coins,
// can open the free-coin offers, and starts the round with PLAY, which is where the play and
// the coins are settled through the profile. Level 1 comes from the home screen and may go
// back to it; a later level (after a completed card) can only go on to the next round.
//
// The power-ups chosen belong to the screen, not to one visit: they carry over to later
// rounds and are checked again on every entry, most expensive first, against the coins the
// player holds then. On a keyboard the screen is played without the mouse (keyPressed).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/timers.hpp"
#include "game/screens/screen.hpp"

namespace engine {
class Button;
class DisplayObject;
class Group;
class Image;
class Text;
}  // namespace engine

namespace game {

class PowerUpSelector;
class ShadowedText;

/// What the bonus screen is entered with.
struct BonusScreenParams {
    /// The coming round's level: 1 from the home screen, one more after each completed card.
    int level = 1;
    /// The score the coming round starts from (0 from the home screen, else the total so far).
    int64_t startingScore = 0;
};

class BonusScreen : public Screen {
public:
    static constexpr const char* kName = "bonusScreen";
    static constexpr const char* kBuyCoinsPopup = "buyCoinsPopup";
    static constexpr const char* kConnectOverlay = "facebookPopup";

    /// The power-ups in their order on the screen, left to right.
    enum PowerUpIndex { kExtraTime = 0, kMultiplierProtection = 1, kScoreBonus = 2 };
    static constexpr int kPowerUpCount = 3;

    /// A keyboard: 1, 2, 3 tap the power-ups from the left, Enter or Space is PLAY.
    bool keyPressed(const std::string& keyName) override;

    struct PowerUp {
        const char* icon;
        /// The string key of its title.
        const char* text;
        int64_t cost;
        /// Chosen for the coming round (kept from round to round).
        bool bought = false;
        PowerUpSelector* ui = nullptr;
    };

    static constexpr double kSlideMs = 500;
    static constexpr int64_t kSceneChangeMs = 550;
    static constexpr int64_t kNotBusyAfterMs = 550;

    explicit BonusScreen(Game& game);

    const std::array<PowerUp, kPowerUpCount>& powerUps() const { return powerUps_; }
    /// The player's coins less the cost of every power-up chosen: what the coin box shows.
    int64_t coinsAvailable() const { return coinsAvailable_; }
    /// True during the entrance and exit: PLAY, BACK, the shop button and the back key wait.
    bool busy() const { return busy_; }
    int level() const { return params_.level; }
    int64_t startingScore() const { return params_.startingScore; }

    /// The actions of the controls, as a tap reaches them (the tests and tools use them too).
    void tapPowerUp(int index);
    void pressPlay();
    void pressBack();
    void pressShop();

protected:
    void created() override;
    void entered() override;
    void left() override;
    void overlayEnded(const std::string& overlay) override;

private:
    void buildTop();
    void buildTable();
    void buildButtons();

    void revalidateChoices();
    void recomputeCoinsAvailable();
    void showCoinsAvailable();
    void applyLevelRules();
    void restoreBackKey();
    void openBuyCoins();
    void carryOutCoinOffers();
    void goBack();

    void runEntrance();
    void runExit();
    void squeezePowerUp(engine::DisplayObject& control);
    void click();

    // The services around the screen: analytics, the ad link, the social network.
    void logAnalyticsEvent(const std::string& name);
    void openPromotedGameLink();
    void connectToFacebookForCoins();
    void inviteFriendsForCoins();

    std::array<PowerUp, kPowerUpCount> powerUps_;
    BonusScreenParams params_;
    int64_t coinsAvailable_ = 0;
    bool busy_ = false;
    bool leaving_ = false;
    // An overlay asked for from overlayEnded() is about to come up in front.
    bool followUpRequested_ = false;
    // Lets the invitation dialog's late answer find out that the screen has gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    engine::Group* top_ = nullptr;
    ShadowedText* title_ = nullptr;
    engine::Text* scoreLine_ = nullptr;
    engine::Image* coinBox_ = nullptr;
    engine::Text* coinsText_ = nullptr;
    engine::Button* shopButton_ = nullptr;
    engine::Group* table_ = nullptr;
    engine::Image* tableBg_ = nullptr;
    engine::Group* buttons_ = nullptr;
    engine::Button* backButton_ = nullptr;
    engine::Button* playButton_ = nullptr;
    double buttonsY_ = 0;
    double tableY_ = 0;
    double topHeight_ = 0;
};

}  // namespace game
