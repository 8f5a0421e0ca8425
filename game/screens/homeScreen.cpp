#include "game/screens/homeScreen.hpp"

#include <algorithm>
#include <cstdio>

#include "engine/app/platform.hpp"
#include "engine/core/log.hpp"
#include "engine/core/tween.hpp"
#include "engine/display/image.hpp"
#include "engine/display/rect.hpp"
#include "engine/display/text.hpp"
#include "engine/input/button.hpp"
#include "game/config/edition.hpp"
#include "game/game.hpp"
#include "game/gameScripts/highScoreDetails.hpp"
#include "game/gameScripts/localScoreDetails.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/popups/buyPlaysPopup.hpp"
#include "game/popups/facebookPopup.hpp"
#include "game/popups/finalScoresPopup.hpp"
#include "game/popups/instructionsPopup.hpp"
#include "game/popups/quitAppPopup.hpp"
#include "game/popups/settingsPopup.hpp"
#include "game/screens/bonusScreen.hpp"
#include "game/screens/homeScoreTable.hpp"
#include "game/screens/uiBuilder.hpp"
#include "game/scripts/lib_ad.hpp"
#include "game/scripts/lib_facebook.hpp"
#include "game/scripts/networkConnection.hpp"
#include "game/scripts/profilePictureCache.hpp"
#include "game/scripts/utcTime.hpp"

namespace game {

namespace {

constexpr const char* kConnectOverlay = FacebookPopup::kName;
constexpr const char* kReload = "homeScreenReload";

constexpr double kMargin = 5;
constexpr double kHeartBarWidth = 200;
constexpr double kHeartSize = 24, kHeartHeight = 22;
// Inside the heart bar (from its left edge): the hearts along 8..130, the countdown's
// window 134..194.
constexpr double kHeartsLeft = 8, kHeartsRight = 130;
constexpr double kCountdownCentre = 164, kCountdownWindow = 54;
constexpr double kShopSize = 44;
constexpr double kLogoWidth = 200, kLogoHeight = 110;
constexpr double kBottomButtonSize = 48;
constexpr double kBottomBarHeight = 56;
constexpr double kBottomButtonsY = -30;
constexpr double kTitleSize = 16;
constexpr double kWeekCountdownSize = 20;
constexpr double kPlaysCountdownSize = 24;
// The title line sits under the logo; the table starts just under it.
constexpr double kTitleBelowLogo = 12;
constexpr double kTableBelowTitle = 14;
constexpr double kSideInset = 10;

}  // namespace

HomeScreen::HomeScreen(Game& game) : Screen(game) {}

HomeScreen::~HomeScreen() {
    *alive_ = false;
    refreshTimer_.cancel();
    // The table's rows ask the picture cache for pictures: the table goes first.
    table_.reset();
}

// ----- Creation -----

void HomeScreen::created() {
    view().name = kName;
    lostNetwork_ = game().platform().events().on(Game::kLostNetwork, [this](const engine::Event& e) {
        engine::log("Homescreen event: " + e.name);
        onLostNetwork();
    });
    buildTopBar();
    buildBottomBar();
    buildMiddle();

    engine::Platform& p = game().platform();
    pictures_ = std::make_unique<ProfilePictureCache>(
        ProfilePictureCache::Services{.files = p.files(),
                                      .http = p.http(),
                                      .pictureUrl = [&g = game()](const std::string& id, int size) {
                                          // The social network's picture host (a setting).
                                          const LibFacebook* fb = g.libFacebook();
                                          return fb ? fb->pictureUrl(id, size, size) : std::string();
                                      },
                                      .localTime = [&g = game()] { return g.utcTime().getLocalTime(); }},
        game().metrics().contentScale());
    pictures_->prune();
}

engine::Button* HomeScreen::addRoundButton(engine::Group& into, const char* file, double size,
                                           void (HomeScreen::*action)()) {
    return into.add<engine::Button>(game().platform().resources(),
                                    engine::ButtonOptions{.defaultFile = file,
                                                          .width = size,
                                                          .height = size,
                                                          .onRelease = [this, action](engine::Button&) { (this->*action)(); }});
}

void HomeScreen::buildTopBar() {
    engine::Resources& res = game().platform().resources();
    topBar_ = view().add<engine::Group>();
    topBar_->name = "topBar";
    logo_ = topBar_->add<engine::Image>(res, "assets/images/gameLogoNoQuillows.png", kLogoWidth, kLogoHeight);
    logo_->name = "logo";
    heartBar_ = topBar_->add<engine::Image>(res, "assets/images/heartBG.png", kHeartBarWidth, kHeartBarHeight);
    heartBar_->name = "heartBar";
    // The hearts are placed along the bar on every entry (layoutTopBar).
    for (int i = 0; i < kHearts; ++i) {
        engine::Image* h = topBar_->add<engine::Image>(res, "assets/images/heart.png", kHeartSize, kHeartHeight);
        h->name = "heart" + std::to_string(i + 1);
        hearts_[static_cast<size_t>(i)] = h;
    }
    playsCountdown_ = topBar_->insert(game().uiBuilder().BuildEmbosedText("00:00", "digital display tfb", kPlaysCountdownSize));
    playsCountdown_->name = "playsCountdown";
    shopButton_ = addRoundButton(*topBar_, "assets/images/shopButton.png", kShopSize, &HomeScreen::pressShop);
    shopButton_->name = "shopButton";
}

void HomeScreen::buildBottomBar() {
    bottomBar_ = view().add<engine::Group>();
    bottomBar_->name = "bottomBar";
    addFriendButton_ =
        addRoundButton(*bottomBar_, "assets/images/addFriendButton.png", kBottomButtonSize, &HomeScreen::pressAddFriend);
    addFriendButton_->name = "addFriendButton";
    playButton_ = bottomBar_->insert(
        game().uiBuilder().BuildButton(game().getString("PLAY"), [this](engine::Button&) { pressPlay(); }));
    playButton_->name = "playButton";
    helpButton_ = addRoundButton(*bottomBar_, "assets/images/helpButton.png", kBottomButtonSize, &HomeScreen::pressHelp);
    helpButton_->name = "helpButton";
}

void HomeScreen::buildMiddle() {
    const Edition& edition = game().edition();
    middle_ = view().add<engine::Group>();
    middle_->name = "middle";
    title_ = middle_->insert(game().uiBuilder().BuildDropShadowText(
        game().getString(edition.dovanticChina ? "HighScores" : "WeeklyHighScores"), edition.londrinaSolid, kTitleSize));
    title_->name = "tableTitle";
    weekCountdown_ =
        middle_->insert(game().uiBuilder().BuildDropShadowText("0:00:00", "digital display tfb", kWeekCountdownSize));
    weekCountdown_->name = "weekCountdown";
}

// ----- Entry -----

void HomeScreen::entered() {
    ++entries_;
    onScreen_ = true;
    PlayerDetails* profile = game().playerDetails();
    // 1. Without a connection the screen comes up out of social-network mode. The network
    // check answers on a later frame; the week (4) waits for it, the rest comes up at once.
    entryCheck_.reset();
    if (profile && profile->usingFacebook) {
        entryCheck_ = game().networkConnection().hasNetworkConnection(
            [this](bool connected) { showWeekOnceChecked(connected); });
    }
    // 2. The bars for the plays state.
    layoutTopBar();
    layoutBottomBar();
    layoutMiddle();
    // 3.
    paused_ = false;
    // 4. The week comes with the network check's answer (showWeekOnceChecked).
    // 5. The banner and the strip behind it.
    const bool ads = adsShown();
    if (engine::Rect* strip = game().adsBg()) strip->isVisible = ads;
    if (ads) {
        showBanner();
    } else {
        hideBanner();
    }
    // 6. The table, the title and the week countdown.
    if (!table_) {
        // The room between the title line and the bottom bar, less the banner's while ads
        // are shown.
        const double bottom = game().metrics().bottomY - kBottomBarHeight - (ads ? kTableShortening : 0);
        const double height = bottom - tableTop_ - kMargin;
        table_ = std::make_unique<HomeScoreTable>(*middle_, game().platform().resources(), game().edition(),
                                                  *pictures_, tableTop_, height);
    }
    buildRows();
    showWeeklyParts();
    // 7.
    slideIn();
    // 8. The back key asks whether to quit.
    restoreBackKey();
}

void HomeScreen::showWeekOnceChecked(bool connected) {
    PlayerDetails* profile = game().playerDetails();
    if (!onScreen_ || !profile) return;
    if (!connected) {
        // 1. Out of social-network mode: the title, the week countdown and the weekly table go.
        profile->usingFacebook = false;
        showWeeklyParts();
    } else if (profile->usingFacebook) {
        // 4. The week: last week's final results when it is over, else this week's table.
        if (!openFinalResultsIfWeekOver(*profile, game().utcTime().getUtcTime())) {
            updateWeeklyScores([this] {
                // A table that comes once the player has gone on (or while the screen
                // leaves) builds nothing here: those rows would stay behind the next entry's.
                if (!onScreen_) return;
                deleteRows();
                buildRows();
                // A failed fetch has ended social-network mode: the title, the week countdown
                // and the weekly table go with it.
                showWeeklyParts();
                // An overlay the player opened while the table was on its way keeps the
                // refresh paused until it ends.
                paused_ = scenes().overlay() != nullptr;
            });
        }
    }
    // An invitation that waited for the answer.
    runPendingInvite();
}

void HomeScreen::showWeeklyParts() {
    const PlayerDetails* profile = game().playerDetails();
    const bool facebook = profile && profile->usingFacebook;
    title_->isVisible = facebook || game().edition().dovanticChina;
    weekCountdown_->isVisible = facebook;
    if (facebook && profile->highScoreEndTime != 0) {
        setWeekCountdown(weekCountdownText(profile->highScoreEndTime - game().utcTime().getUtcTime()));
    }
    table_->view().isVisible = facebook || game().edition().localScoretable;
}

bool HomeScreen::heartsShown() const {
    const PlayerDetails* profile = game().playerDetails();
    return !(profile && profile->infinitePlays);
}

double HomeScreen::topBarRestY() const {
    return game().metrics().topY + kMargin + (heartsShown() ? kHeartBarHeight / 2 : 0);
}

double HomeScreen::bottomBarRestY() const {
    return game().metrics().bottomY - (adsShown() ? LibAds::bannerHeight : 0);
}

void HomeScreen::layoutTopBar() {
    const engine::Metrics& m = game().metrics();
    const bool hearts = heartsShown();
    const PlayerDetails* profile = game().playerDetails();
    // Hearts on the left, the shop on the right, the logo centred below them; with infinite
    // plays the logo alone at the very top.
    const double barLeft = std::max(m.leftX, -40.0) + kMargin;
    heartBar_->x = barLeft + kHeartBarWidth / 2;
    heartBar_->y = 0;
    heartBar_->isVisible = hearts;
    const double step = (kHeartsRight - kHeartsLeft - kHeartSize) / (kHearts - 1);
    for (int i = 0; i < kHearts; ++i) {
        engine::Image* h = hearts_[static_cast<size_t>(i)];
        h->x = barLeft + kHeartsLeft + kHeartSize / 2 + step * i;
        h->y = 0;
        h->isVisible = hearts;
    }
    playsCountdown_->x = barLeft + kCountdownCentre;
    playsCountdown_->y = 0;
    playsCountdown_->isVisible = hearts && profile && profile->numPlays != profile->maxPlays;
    shopButton_->x = std::min(m.rightX, 360.0) - kMargin - kShopSize / 2;
    shopButton_->y = 0;
    shopButton_->isVisible = hearts;
    logo_->x = engine::Metrics::kContentWidth / 2;
    logo_->y = hearts ? kHeartBarHeight / 2 + kLogoHeight / 2 - 2 : kLogoHeight / 2;
}

void HomeScreen::layoutBottomBar() {
    const engine::Metrics& m = game().metrics();
    const double left = std::max(m.leftX, -40.0), right = std::min(m.rightX, 360.0);
    addFriendButton_->x = left + kMargin + 4 + kBottomButtonSize / 2;
    addFriendButton_->y = kBottomButtonsY;
    addFriendButton_->isVisible = !game().edition().dovanticChina;
    playButton_->x = engine::Metrics::kContentWidth / 2;
    playButton_->y = kBottomButtonsY;
    helpButton_->x = right - kMargin - 4 - kBottomButtonSize / 2;
    helpButton_->y = kBottomButtonsY;
}

void HomeScreen::layoutMiddle() {
    // The title line under the logo, where the top bar will come to rest.
    const double logoBottom = topBarRestY() + logo_->y + kLogoHeight / 2;
    const double titleY = logoBottom + kTitleBelowLogo;
    if (game().edition().dovanticChina) {
        title_->x = engine::Metrics::kContentWidth / 2;
    } else {
        title_->x = kSideInset + title_->width() / 2;
    }
    title_->y = titleY;
    weekCountdown_->y = titleY;
    setWeekCountdown(weekCountdown_->text());
    if (!table_) tableTop_ = titleY + kTableBelowTitle;
}

void HomeScreen::buildRows() {
    if (!table_) return;
    const PlayerDetails* profile = game().playerDetails();
    if (game().edition().localScoretable) {
        if (const LocalScoreDetails* local = game().localScoreDetails()) table_->buildLocalRows(local->scores);
        return;
    }
    const HighScoreDetails* weekly = game().highScoreDetails();
    if (profile && profile->usingFacebook && weekly && weekly->highScores()) {
        table_->buildWeeklyRows(*weekly->highScores(), profile->fbuid);
    }
}

void HomeScreen::deleteRows() {
    if (table_) table_->deleteAllRows();
}

void HomeScreen::left() {
    onScreen_ = false;
    entryCheck_.reset();
    refreshTimer_.cancel();
    deleteRows();
}

// ----- Moving in and out -----

void HomeScreen::slideIn() {
    const engine::Metrics& m = game().metrics();
    busy_ = true;
    for (engine::Group* g : {topBar_, bottomBar_, middle_}) engine::tween::cancelAll(g);
    topBar_->x = 0;
    topBar_->y = m.topY - kLogoHeight - kHeartBarHeight - kMargin * 2;
    bottomBar_->x = 0;
    bottomBar_->y = m.bottomY + kBottomBarHeight + kMargin;
    middle_->x = m.rightX;
    middle_->y = 0;
    const engine::TweenOptions slide{.time = kSlideMs, .easing = engine::ease::outExpo};
    engine::tween::to(topBar_, {.y = topBarRestY()}, slide);
    engine::tween::to(bottomBar_, {.y = bottomBarRestY()}, slide);
    engine::tween::to(middle_, {.x = 0}, slide);
    refreshPlays();
    after(static_cast<int64_t>(kSlideMs), [this] {
        busy_ = false;
        startRefresh();
        runPendingInvite();
    });
}

void HomeScreen::leaveFor(const std::string& scene, std::any params) {
    const engine::Metrics& m = game().metrics();
    setBackFunc({});
    refreshTimer_.cancel();
    onScreen_ = false;
    paused_ = true;
    busy_ = true;
    for (engine::Group* g : {topBar_, bottomBar_, middle_}) engine::tween::cancelAll(g);
    const engine::TweenOptions slide{.time = kSlideMs, .easing = engine::ease::inExpo};
    engine::tween::to(topBar_, {.y = m.topY - kLogoHeight - kHeartBarHeight - kMargin * 2}, slide);
    engine::tween::to(bottomBar_, {.y = m.bottomY + kBottomBarHeight + kMargin}, slide);
    engine::tween::to(middle_, {.x = m.rightX}, slide);
    after(kLeaveAfterMs, [this, scene, params = std::move(params)] { scenes().gotoScene(scene, params); });
}

void HomeScreen::onLostNetwork() {
    if (scenes().currentName() != kName || busy_) return;
    leaveFor(kReload);
}

// ----- The once-a-second refresh -----

void HomeScreen::startRefresh() {
    refreshTimer_.cancel();
    refreshTimer_ = game().platform().timers().every(kRefreshMs, [this] { refresh(); });
}

void HomeScreen::refresh() {
    if (paused_ || inviting_) return;
    PlayerDetails* profile = game().playerDetails();
    if (!profile) return;
    // The social part waits for the entry's network check, which may end social-network mode.
    if (profile->usingFacebook && !entryCheck_.pending()) {
        const int64_t now = game().utcTime().getUtcTime();
        if (profile->facebookTokenExpiry && *profile->facebookTokenExpiry < now) {
            engine::log("homescreen: lostnetwork");
            game().platform().events().dispatch(Game::kLostNetwork);
        } else if (openFinalResultsIfWeekOver(*profile, now)) {
            // Last week's results are up; the refresh waits for them.
        } else if (profile->showScores) {
            openFinalResults();
        } else {
            setWeekCountdown(weekCountdownText(profile->highScoreEndTime - now));
        }
    }
    refreshPlays();
}

void HomeScreen::refreshPlays() {
    PlayerDetails* profile = game().playerDetails();
    if (!profile || profile->infinitePlays) return;
    const int64_t seconds = profile->updatePlays();
    for (int i = 1; i <= kHearts; ++i) heart(i)->alpha = i <= profile->numPlays ? 1.0 : kDimmedHeart;
    const bool counting = seconds != 0 && profile->numPlays < profile->maxPlays;
    playsCountdown_->isVisible = counting;
    if (counting) {
        UiBuilder::UpdateEmbosedText(*playsCountdown_, playsCountdownText(seconds));
        // The digits fit the bar's display window.
        const double w = playsCountdown_->textChild->width();
        playsCountdown_->xScale = playsCountdown_->yScale = w > kCountdownWindow ? kCountdownWindow / w : 1.0;
    }
}

std::string HomeScreen::weekCountdownText(int64_t seconds) {
    seconds = std::max<int64_t>(0, seconds);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>((seconds / 60) % 60), static_cast<long long>(seconds % 60));
    return buf;
}

std::string HomeScreen::playsCountdownText(int64_t seconds) {
    seconds = std::max<int64_t>(0, seconds);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>((seconds / 60) % 60),
                  static_cast<long long>(seconds % 60));
    return buf;
}

void HomeScreen::setWeekCountdown(const std::string& text) {
    UiBuilder::UpdateEmbosedText(*weekCountdown_, text);
    // Right-aligned, however many digits the hours take.
    weekCountdown_->x = engine::Metrics::kContentWidth - kSideInset - weekCountdown_->textChild->width() / 2;
}

bool HomeScreen::openFinalResultsIfWeekOver(PlayerDetails& profile, int64_t now) {
    if (profile.highScoreEndTime == 0 || profile.highScoreEndTime > now) return false;
    profile.showScoresWeek = UtcTime::getWeekNumFromUtcTime(profile.highScoreTime);
    openFinalResults();
    return true;
}

void HomeScreen::openFinalResults() {
    paused_ = true;
    if (PlayerDetails* profile = game().playerDetails()) {
        profile->showScores = false;
        profile->highScoreEndTime = 0;
    }
    setWeekCountdown("0:00:00");
    showOverlay(FinalScoresPopup::kName);
}

// ----- Buttons -----

void HomeScreen::pressPlay() {
    if (busy_) return;
    buttonFeedback(game(), *playButton_);
    PlayerDetails* profile = game().playerDetails();
    if (!profile) return;
    if (profile->newSave) {
        // A new player sees the instructions first; the game starts when they end.
        playAfterInstructions_ = true;
        profile->newSave = false;
        showOverlay(InstructionsPopup::kName);
    } else if (profile->numPlays != 0) {
        leaveFor(BonusScreen::kName, BonusScreenParams{.level = 1, .startingScore = 0});
    } else {
        showOverlay(BuyPlaysPopup::kName);
    }
}

void HomeScreen::pressHelp() {
    if (busy_) return;
    buttonFeedback(game(), *helpButton_);
    showOverlay(game().edition().dovanticChina ? InstructionsPopup::kName : SettingsPopup::kName);
}

void HomeScreen::pressAddFriend() {
    if (busy_) return;
    buttonFeedback(game(), *addFriendButton_);
    const PlayerDetails* profile = game().playerDetails();
    if (!(profile && profile->usingFacebook)) {
        pendingInvite_ = true;
        showConnectOverlay(true);
        return;
    }
    setBackFunc({});
    invite([this] { restoreBackKey(); });
}

void HomeScreen::pressShop() {
    if (busy_) return;
    buttonFeedback(game(), *shopButton_);
    showOverlay(BuyPlaysPopup::kName);
}

void HomeScreen::showOverlay(const char* name) {
    if (!scenes().isRegistered(name)) {
        engine::log(std::string("Homescreen: no ") + name + " in this build");
        return;
    }
    scenes().showOverlay(name);
}

void HomeScreen::showConnectOverlay(bool backKeyCloses) {
    if (!scenes().isRegistered(FacebookPopup::kName)) {
        engine::log(std::string("Homescreen: no ") + FacebookPopup::kName + " in this build");
        return;
    }
    scenes().showOverlay(FacebookPopup::kName, FacebookPopup::Params{.backKeyCloses = backKeyCloses});
}

void HomeScreen::openQuitPopup() {
    paused_ = true;
    showOverlay(QuitAppPopup::kName);
}

void HomeScreen::restoreBackKey() {
    setBackFunc([this] { openQuitPopup(); });
}

// ----- Overlays -----

void HomeScreen::overlayBegan(const std::string& overlay) {
    (void)overlay;
    engine::log("Scene began");
    paused_ = true;
}

void HomeScreen::overlayEnded(const std::string& overlay) {
    paused_ = false;
    restoreBackKey();
    if (overlay == InstructionsPopup::kName) {
        if (playAfterInstructions_) {
            playAfterInstructions_ = false;
            leaveFor(BonusScreen::kName, BonusScreenParams{.level = 1, .startingScore = 0});
        }
    } else if (overlay == FinalScoresPopup::kName || overlay == kConnectOverlay) {
        leaveFor(kReload);
    } else if (overlay == BuyPlaysPopup::kName) {
        carryOutPlayOffers();
        if (!paused_) startRefresh();
    }
    // An invitation that waited for this overlay (the quit dialog opened while the bars slid
    // in), from the next frame: an overlay that takes this one's place is up by then.
    after(0, [this] { runPendingInvite(); });
}

void HomeScreen::runPendingInvite() {
    // Nothing may be in front: an invitation over last week's results (which the entry may
    // have just opened) would hand the back key to the quit dialog over them when it ends. The
    // invitation waits; the overlay's end, or the entry that follows it, comes back here.
    if (!pendingInvite_ || !onScreen_ || busy_ || scenes().overlay() || scenes().hasPending() ||
        entryCheck_.pending())
        return;
    pendingInvite_ = false;
    if (!socialMode() || !facebookLoggedIn()) return;
    setBackFunc({});
    invite([this] { restoreBackKey(); });
}

void HomeScreen::carryOutPlayOffers() {
    PlayerDetails* profile = game().playerDetails();
    // In this order; the overlay sets at most one of them.
    if (takeFlag(BuyPlaysPopup::kInstallApp).value_or(false) && profile) {
        openAdLink();
        profile->installApp();
        layoutTopBar();
        refreshPlays();
    }
    if (takeFlag(BuyPlaysPopup::kConnectToFB).value_or(false)) {
        showConnectOverlay(false);
        setBackFunc({});
    }
    if (takeFlag(BuyPlaysPopup::kInviteFriends).value_or(false)) {
        if (!(profile && profile->usingFacebook)) {
            pendingInvite_ = true;
            showConnectOverlay(true);
        } else {
            paused_ = true;
            setBackFunc({});
            invite([this] {
                paused_ = false;
                startRefresh();
                restoreBackKey();
            });
        }
    }
}

void HomeScreen::invite(std::function<void()> whenDone) {
    const PlayerDetails* profile = game().playerDetails();
    // Invitations belong to social-network mode; a session the client still holds is not it.
    if (!socialMode()) {
        if (whenDone) whenDone();
        return;
    }
    const std::string message =
        replacePlaceholder(game().getString("fbFriendRequest"), "<NAME>", profile ? profile->forename : std::string());
    // While the dialog is up the refresh opens nothing (last week's results) beneath it.
    inviting_ = true;
    const std::weak_ptr<bool> alive = alive_;
    showInviteDialog(message, [this, alive, whenDone = std::move(whenDone)](bool sent) {
        const auto a = alive.lock();
        if (!a || !*a) return;
        inviting_ = false;
        // The profile pays, saves and reports, and only while the player is still connected.
        if (PlayerDetails* p = game().playerDetails(); p && sent) p->invitedFriend();
        // A screen that has gone on meanwhile keeps its own pause and back key.
        if (onScreen_ && whenDone) whenDone();
    });
}

// ----- The weekly table of friends (HighScoreDetails) -----

void HomeScreen::updateWeeklyScores(std::function<void()> done) {
    HighScoreDetails* weekly = game().highScoreDetails();
    if (!weekly) return;
    const std::weak_ptr<bool> alive = alive_;
    weekly->updateScores([alive, done = std::move(done)] {
        const auto a = alive.lock();
        if (a && *a && done) done();
    });
}

// ----- The ad module (libAds) -----

void HomeScreen::showBanner() {
    // Once shown, the banner stays across every screen until it is hidden.
    if (LibAds* ads = game().libAds()) ads->showBanner();
}

void HomeScreen::hideBanner() {
    if (LibAds* ads = game().libAds()) ads->hideBanner();
}

void HomeScreen::openAdLink() {
    // The promoted game's store page; installApp records when, for the ten-hour rule.
    if (LibAds* ads = game().libAds()) ads->openAdLink();
}

// ----- The social network client (libFacebook) -----

bool HomeScreen::socialMode() const {
    const PlayerDetails* profile = game().playerDetails();
    return profile && profile->usingFacebook;
}

bool HomeScreen::facebookLoggedIn() const {
    const LibFacebook* fb = game().libFacebook();
    return fb && fb->isLoggedIn();
}

void HomeScreen::showInviteDialog(const std::string& message, std::function<void(bool sent)> done) {
    LibFacebook* fb = game().libFacebook();
    const auto once = std::make_shared<std::function<void(bool)>>(std::move(done));
    const bool asked = fb && fb->inviteFriends(message, [once](const FacebookEvent& event) {
        if (*once) (*once)(event.didComplete && !event.isError);
    });
    // A dialog that cannot open (no session, another request under way) sends nothing; the
    // screen must not wait for it.
    if (!asked && *once) (*once)(false);
}

}  // namespace game
