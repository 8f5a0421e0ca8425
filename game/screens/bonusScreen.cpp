#include "game/screens/bonusScreen.hpp"

#include <algorithm>
#include <utility>

#include "engine/app/platform.hpp"
#include "engine/core/log.hpp"
#include "engine/core/tween.hpp"
#include "engine/display/image.hpp"
#include "engine/display/text.hpp"
#include "engine/input/button.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/gameScripts/soundManager.hpp"
#include "game/popups/facebookPopup.hpp"
#include "game/screens/gameScreen.hpp"
#include "game/screens/uiBuilder.hpp"
#include "game/scripts/analytics.hpp"
#include "game/scripts/lib_ad.hpp"
#include "game/scripts/lib_facebook.hpp"
#include "game/scripts/textUtil.hpp"

namespace game {

namespace {

constexpr double kCentreX = engine::Metrics::kContentWidth / 2;

// The top part, in its own coordinates (its group slides as one).
constexpr double kTitleY = 38;
constexpr double kTitleSize = 26;
constexpr double kScoreLineY = 76;
constexpr double kScoreLineSize = 20;
constexpr double kCoinBoxY = 118;
constexpr double kCoinBoxWidth = 140, kCoinBoxHeight = 40;
constexpr double kCoinsSize = 26;
constexpr double kCoinsRightInset = 14;
constexpr double kShopSize = 44;
constexpr double kShopGap = 10;
constexpr double kTopBottom = kCoinBoxY + kCoinBoxHeight / 2;

// The power-up table.
constexpr double kTableWidth = 310, kTableHeight = 190;
constexpr double kSelectorPitch = engine::Metrics::kContentWidth / 3;

// The buttons: a margin above the banner (or the bottom edge).
constexpr double kButtonMargin = 14;
constexpr double kBackX = 84, kPlayX = 236;

constexpr engine::Color kScoreLineColour{255, 255, 255, 255};
constexpr engine::Color kCoinsColour{255, 210, 63, 255};

}  // namespace

BonusScreen::BonusScreen(Game& game)
    : Screen(game),
      powerUps_{{{"assets/images/helperExtraTime.png", "EXTRATIME", 10},
                 {"assets/images/helperShield.png", "MULTIPLIERPROTECTION", 15},
                 {"assets/images/helperSlowClock.png", "SUPERBONUS", 25}}} {}

// ----- Building (once) -----

void BonusScreen::created() {
    view().name = kName;
    buildTable();
    buildTop();
    buildButtons();
}

void BonusScreen::buildTop() {
    Game& g = game();
    top_ = view().add<engine::Group>();
    top_->name = "bonusTop";

    title_ = top_->insert(g.uiBuilder().BuildDropShadowText(g.getString("selectPowerups"), g.edition().londrinaSolid,
                                                            kTitleSize));
    title_->x = kCentreX;
    title_->y = kTitleY;

    scoreLine_ = top_->add<engine::Text>(g.platform().resources(),
                                         engine::TextOptions{.text = g.getString("currentScore"),
                                                             .font = g.edition().russoOne,
                                                             .fontSize = kScoreLineSize,
                                                             .align = engine::TextAlign::center,
                                                             .color = kScoreLineColour});
    scoreLine_->x = kCentreX;
    scoreLine_->y = kScoreLineY;

    // The coin box sits in the middle, or a little to the left to make room for the shop.
    const bool hasShop = !g.edition().dovanticChina;
    const double boxX = hasShop ? kCentreX - (kShopSize + kShopGap) / 2 : kCentreX;
    coinBox_ = top_->add<engine::Image>(g.platform().resources(), "assets/images/coinBox.png", kCoinBoxWidth,
                                        kCoinBoxHeight);
    coinBox_->x = boxX;
    coinBox_->y = kCoinBoxY;
    coinsText_ = top_->add<engine::Text>(g.platform().resources(),
                                         engine::TextOptions{.text = "0",
                                                             .font = g.edition().russoOne,
                                                             .fontSize = kCoinsSize,
                                                             .align = engine::TextAlign::right,
                                                             .color = kCoinsColour});
    coinsText_->name = "coinsAvailable";
    coinsText_->anchorX = 1;
    coinsText_->x = boxX + kCoinBoxWidth / 2 - kCoinsRightInset;
    coinsText_->y = kCoinBoxY;

    if (hasShop) {
        shopButton_ = top_->add<engine::Button>(
            g.platform().resources(),
            engine::ButtonOptions{.defaultFile = "assets/images/shopButton.png",
                                  .width = kShopSize,
                                  .height = kShopSize,
                                  .onRelease = [this](engine::Button&) { pressShop(); }});
        shopButton_->name = "shopButton";
        shopButton_->x = boxX + kCoinBoxWidth / 2 + kShopGap + kShopSize / 2;
        shopButton_->y = kCoinBoxY;
    }
    topHeight_ = kTopBottom;
}

void BonusScreen::buildTable() {
    Game& g = game();
    table_ = view().add<engine::Group>();
    table_->name = "powerUpTable";
    tableBg_ = table_->add<engine::Image>(g.platform().resources(), "assets/images/tableBG.png", kTableWidth,
                                          kTableHeight);
    tableBg_->x = kCentreX;
    for (int i = 0; i < kPowerUpCount; ++i) {
        PowerUp& p = powerUps_[static_cast<size_t>(i)];
        p.ui = table_->insert(g.uiBuilder().BuildPowerUpSelector(
            {.icon = p.icon, .text = p.text, .cost = p.cost, .eventHandler = [this, i](engine::Button&) {
                 tapPowerUp(i);
             }}));
        p.ui->x = kCentreX + (i - 1) * kSelectorPitch;
    }
}

void BonusScreen::buildButtons() {
    Game& g = game();
    buttons_ = view().add<engine::Group>();
    buttons_->name = "bonusButtons";
    backButton_ = buttons_->insert(g.uiBuilder().BuildButton(g.getString("BACK"), [this](engine::Button&) {
        pressBack();
    }));
    playButton_ = buttons_->insert(g.uiBuilder().BuildButton(g.getString("PLAY"), [this](engine::Button&) {
        pressPlay();
    }));
}

// ----- Entering -----

void BonusScreen::entered() {
    cancelTimers();
    leaving_ = false;
    const BonusScreenParams* given = params<BonusScreenParams>();
    params_ = given ? *given : BonusScreenParams{};
    if (params_.level < 1) params_.level = 1;
    if (params_.startingScore < 0) params_.startingScore = 0;

    revalidateChoices();
    showCoinsAvailable();
    scoreLine_->setText(game().getString("currentScore") + TextUtil::scoreToCommaString(params_.startingScore));
    applyLevelRules();

    busy_ = true;
    runEntrance();
    after(kNotBusyAfterMs, [this] { busy_ = false; });
}

void BonusScreen::left() {
    cancelTimers();
}

void BonusScreen::revalidateChoices() {
    // From the most expensive down: the dearest choices the player can still pay for stay.
    const PlayerDetails* profile = game().playerDetails();
    coinsAvailable_ = profile ? std::max<int64_t>(0, profile->numCoins) : 0;
    std::array<int, kPowerUpCount> order{};
    for (int i = 0; i < kPowerUpCount; ++i) order[static_cast<size_t>(i)] = i;
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return powerUps_[static_cast<size_t>(a)].cost > powerUps_[static_cast<size_t>(b)].cost;
    });
    for (int i : order) {
        PowerUp& p = powerUps_[static_cast<size_t>(i)];
        if (p.bought && p.cost <= coinsAvailable_) {
            coinsAvailable_ -= p.cost;
        } else {
            p.bought = false;
        }
        p.ui->markBought(p.bought);
    }
}

void BonusScreen::recomputeCoinsAvailable() {
    const PlayerDetails* profile = game().playerDetails();
    int64_t chosen = 0;
    for (const PowerUp& p : powerUps_) chosen += p.bought ? p.cost : 0;
    const int64_t coins = profile ? profile->numCoins : 0;
    // A reward only ever adds coins, so what was chosen stays payable; the floor at zero only
    // guards against a profile changed behind the screen's back.
    coinsAvailable_ = std::max<int64_t>(0, coins - chosen);
    showCoinsAvailable();
}

void BonusScreen::showCoinsAvailable() { coinsText_->setText(std::to_string(coinsAvailable_)); }

void BonusScreen::applyLevelRules() {
    const bool firstLevel = params_.level == 1;
    backButton_->isVisible = firstLevel;
    backButton_->x = kBackX;
    playButton_->x = firstLevel ? kPlayX : kCentreX;
    restoreBackKey();
}

void BonusScreen::restoreBackKey() {
    // At level 1 the back key does what BACK does; a game that has reached level 2 can only go
    // on to the next round.
    if (params_.level == 1) {
        setBackFunc([this] {
            if (busy_ || leaving_) return;
            click();
            goBack();
        });
    } else {
        setBackFunc({});
    }
}

// ----- The controls -----

void BonusScreen::tapPowerUp(int index) {
    if (index < 0 || index >= kPowerUpCount || leaving_) return;
    PowerUp& p = powerUps_[static_cast<size_t>(index)];
    squeezePowerUp(*p.ui->buyButton);
    click();
    if (p.bought) {
        p.bought = false;
        coinsAvailable_ += p.cost;
        p.ui->markBought(false);
    } else if (p.cost <= coinsAvailable_) {
        p.bought = true;
        coinsAvailable_ -= p.cost;
        p.ui->markBought(true);
    } else if (!game().edition().dovanticChina) {
        openBuyCoins();
    }
    showCoinsAvailable();
}

void BonusScreen::pressPlay() {
    if (busy_ || leaving_) return;
    buttonFeedback(game(), *playButton_);
    busy_ = true;
    leaving_ = true;
    setBackFunc({});
    runExit();

    const GameScreenParams round{.level = params_.level,
                                 .startingScore = params_.startingScore,
                                 .extraTime = powerUps_[kExtraTime].bought,
                                 .extraLife = powerUps_[kMultiplierProtection].bought,
                                 .superBonus = powerUps_[kScoreBonus].bought};
    after(kSceneChangeMs, [this, round] { scenes().gotoScene("gameScreen", round); });
    logAnalyticsEvent("gameStarted");
    if (PlayerDetails* profile = game().playerDetails()) {
        // Every round after the first of a run of completed cards is free.
        profile->playedGameWithCoins(params_.level != 1, profile->numCoins - coinsAvailable_);
    }
}

bool BonusScreen::keyPressed(const std::string& keyName) {
    // 1, 2 and 3 are the power-ups from the left; Enter and Space are PLAY. The back key is
    // BACK already.
    if (keyName.size() == 1 && keyName[0] >= '1' && keyName[0] < '1' + kPowerUpCount) {
        tapPowerUp(keyName[0] - '1');
        return true;
    }
    if (engine::isConfirmKey(keyName)) {
        pressPlay();
        return true;
    }
    return false;
}

void BonusScreen::pressBack() {
    if (busy_ || leaving_ || params_.level != 1) return;
    buttonFeedback(game(), *backButton_);
    goBack();
}

void BonusScreen::goBack() {
    // No play is used and no coins are spent: the choices stay for the next visit.
    busy_ = true;
    leaving_ = true;
    setBackFunc({});
    runExit();
    after(kSceneChangeMs, [this] { scenes().gotoScene("homeScreen"); });
}

void BonusScreen::pressShop() {
    if (busy_ || leaving_ || !shopButton_) return;
    buttonFeedback(game(), *shopButton_);
    openBuyCoins();
}

void BonusScreen::openBuyCoins() {
    if (!scenes().isRegistered(kBuyCoinsPopup)) {
        engine::log(std::string("No ") + kBuyCoinsPopup + " in this build");
        return;
    }
    scenes().showOverlay(kBuyCoinsPopup);
}

// ----- After an overlay -----

void BonusScreen::overlayEnded(const std::string& overlay) {
    followUpRequested_ = false;
    if (overlay == kBuyCoinsPopup) carryOutCoinOffers();
    // A connection can bring coins with the user record.
    if (overlay == kConnectOverlay) recomputeCoinsAvailable();
    // With nothing else coming up in front, the back key follows the level rule again.
    if (!leaving_ && !followUpRequested_) restoreBackKey();
}

void BonusScreen::carryOutCoinOffers() {
    PlayerDetails* profile = game().playerDetails();
    auto take = [this](const char* flag) { return takeFlag(flag).value_or(false); };
    // In this order; the offers overlay sets at most one of them.
    if (take("rateForCoins") && profile) {
        profile->justRatedForCoins();
        recomputeCoinsAvailable();
    }
    if (take("installAppForCoins") && profile) {
        openPromotedGameLink();
        profile->installAppForCoins();
        recomputeCoinsAvailable();
    }
    if (take("connectToFbForCoins")) connectToFacebookForCoins();
    if (take("inviteFriendsForCoins")) inviteFriendsForCoins();
}

// ----- The services around the screen -----

void BonusScreen::logAnalyticsEvent(const std::string& name) {
    if (Analytics* analytics = game().analytics()) analytics->logEvent(name);
}

void BonusScreen::openPromotedGameLink() {
    // The promoted game's store page; the reward does not wait for or check an installation.
    if (LibAds* ads = game().libAds()) ads->openAdLink();
}

void BonusScreen::connectToFacebookForCoins() {
    // The connect overlay, with the back key disabled; its coins come with the user record.
    if (scenes().isRegistered(kConnectOverlay)) {
        setBackFunc({});
        followUpRequested_ = true;
        scenes().showOverlay(kConnectOverlay, FacebookPopup::Params{.backKeyCloses = false});
        return;
    }
    engine::log(std::string("No ") + kConnectOverlay + " in this build");
}

void BonusScreen::inviteFriendsForCoins() {
    // The social network's request dialog with the fixed English message; when it reports the
    // invitation sent, the profile pays for it (invitedFriendForCoins: reported and saved). A
    // cancelled or failed dialog earns nothing, and out of social-network mode (whatever
    // session the client holds) there is no invitation at all.
    PlayerDetails* profile = game().playerDetails();
    LibFacebook* fb = game().libFacebook();
    if (!profile || !fb || !profile->usingFacebook) return;
    const std::string message =
        "Join " + profile->forename + " in Quillow Bingo to see if you can top their leaderboard!";
    auto done = [this, alive = std::weak_ptr<bool>(alive_)](const FacebookEvent& event) {
        if (alive.expired()) return;
        if (event.didComplete && !event.isError) {
            if (PlayerDetails* p = game().playerDetails()) p->invitedFriendForCoins();
            recomputeCoinsAvailable();
        }
        // Completed or not, the back key is the screen's again.
        if (!leaving_) restoreBackKey();
    };
    // While the dialog is up the back key does nothing here (the dialog takes it itself).
    if (fb->inviteFriends(message, std::move(done))) {
        setBackFunc({});
        followUpRequested_ = true;
    }
}

// ----- Animations and feedback -----

void BonusScreen::runEntrance() {
    const engine::Metrics& m = game().metrics();
    const double bottom = m.bottomY - (adsShown() ? LibAds::bannerHeight : 0);
    buttonsY_ = bottom - kButtonMargin - UiBuilder::kButtonHeight / 2;
    backButton_->y = playButton_->y = buttonsY_;
    // The table stands in the middle of the room between the top part and the buttons.
    tableY_ = std::max((kTopBottom + buttonsY_ - UiBuilder::kButtonHeight / 2) / 2, kTopBottom + kTableHeight / 2);
    tableBg_->y = tableY_;
    for (PowerUp& p : powerUps_) p.ui->y = tableY_;

    const engine::TweenOptions in{.time = kSlideMs, .easing = engine::ease::outExpo};
    for (engine::Group* g : {top_, table_, buttons_}) engine::tween::cancelAll(g);
    top_->y = m.topY - topHeight_;
    engine::tween::to(top_, {.y = 0}, in);
    table_->x = m.rightX - m.leftX;
    engine::tween::to(table_, {.x = 0}, in);
    buttons_->y = m.bottomY - buttonsY_ + UiBuilder::kButtonHeight;
    engine::tween::to(buttons_, {.y = 0}, in);
}

void BonusScreen::runExit() {
    const engine::Metrics& m = game().metrics();
    const engine::TweenOptions out{.time = kSlideMs, .easing = engine::ease::inExpo};
    for (engine::Group* g : {top_, table_, buttons_}) engine::tween::cancelAll(g);
    engine::tween::to(top_, {.y = m.topY - topHeight_}, out);
    engine::tween::to(table_, {.x = m.rightX - m.leftX}, out);
    engine::tween::to(buttons_, {.y = m.bottomY - buttonsY_ + UiBuilder::kButtonHeight}, out);
}

// The price button is a group (pay box, coin, cost): it squeezes as one, as a button does.
void BonusScreen::squeezePowerUp(engine::DisplayObject& control) {
    engine::tween::cancelAll(&control);
    control.xScale = control.yScale = 1;
    engine::tween::to(&control, {.xScale = kPressScale, .yScale = kPressScale},
                      {.time = kPressMs, .easing = engine::ease::outExpo});
    engine::tween::to(&control, {.xScale = 1, .yScale = 1},
                      {.time = kPressMs, .delay = kPressMs, .easing = engine::ease::outExpo});
}

void BonusScreen::click() {
    if (SoundManager* sounds = game().soundManager()) sounds->ButtonClick();
}

}  // namespace game
