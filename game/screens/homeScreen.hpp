#pragma once
// The scene "homeScreen", the hub of the game: the player's plays (five hearts and the time
// to the next free play), this week's table of friends with the time left in the week (or,
// in the edition that keeps scores on the device, the local top ten), and the buttons to
// play, invite friends, get more plays and open help or settings. Once a second it refreshes
// its countdowns, notices when the week is over (and opens last week's final results) and
// when the social network's token has run out.
//
// Three groups slide in on every entry and out on every leave: the top bar (logo, hearts,
// shop), the bottom bar (add friend, PLAY, help) and the middle (title, week countdown,
// table). While they move the screen is busy: presses and a lost network are ignored. While
// an overlay is up (or the screen is leaving) it is paused: the refresh does nothing.

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/subscription.hpp"
#include "engine/core/timers.hpp"
#include "engine/net/probe.hpp"
#include "game/screens/screen.hpp"

namespace engine {
class Button;
class Group;
class Image;
class Text;
}  // namespace engine

namespace game {

class HomeScoreTable;
class PlayerDetails;
class ProfilePictureCache;
class ShadowedText;

class HomeScreen : public Screen {
public:
    static constexpr const char* kName = "homeScreen";
    static constexpr int kHearts = 5;
    static constexpr double kDimmedHeart = 0.25;
    static constexpr double kSlideMs = 500;
    static constexpr int64_t kLeaveAfterMs = 550;
    static constexpr int64_t kRefreshMs = 1000;
    static constexpr double kHeartBarHeight = 36;
    /// Taken off the height between the title line and the bottom bar for the table.
    static constexpr double kTableShortening = 50;

    explicit HomeScreen(Game& game);
    ~HomeScreen() override;

    // State, for tests and tools.
    bool paused() const { return paused_; }
    bool busy() const { return busy_; }
    bool pendingInvite() const { return pendingInvite_; }
    bool playAfterInstructions() const { return playAfterInstructions_; }
    bool refreshRunning() const { return refreshTimer_.active(); }
    /// How many times the screen has been entered.
    int entryCount() const { return entries_; }

    // The parts a player sees.
    engine::Group* topBar() const { return topBar_; }
    engine::Group* bottomBar() const { return bottomBar_; }
    engine::Group* middle() const { return middle_; }
    engine::Image* heart(int i) const { return i >= 1 && i <= kHearts ? hearts_[static_cast<size_t>(i - 1)] : nullptr; }
    engine::Image* heartBar() const { return heartBar_; }
    ShadowedText* playsCountdown() const { return playsCountdown_; }
    ShadowedText* weekCountdown() const { return weekCountdown_; }
    ShadowedText* tableTitle() const { return title_; }
    engine::Button* playButton() const { return playButton_; }
    engine::Button* shopButton() const { return shopButton_; }
    engine::Button* helpButton() const { return helpButton_; }
    engine::Button* addFriendButton() const { return addFriendButton_; }
    engine::Image* logo() const { return logo_; }
    HomeScoreTable* scoreTable() const { return table_.get(); }

    /// What a press of each button does (a tap reaches these; tests and tools use them too).
    void pressPlay();
    void pressHelp();
    void pressAddFriend();
    void pressShop();

    /// The week countdown's text for `seconds` left: whole hours without an upper bound, then
    /// two-digit minutes and seconds ("123:04:05").
    static std::string weekCountdownText(int64_t seconds);
    /// The plays countdown's text: two-digit minutes (modulo 60) and seconds ("09:59").
    static std::string playsCountdownText(int64_t seconds);

protected:
    void created() override;
    void entered() override;
    void left() override;
    void overlayBegan(const std::string& overlay) override;
    void overlayEnded(const std::string& overlay) override;

private:
    void buildTopBar();
    void buildBottomBar();
    void buildMiddle();
    engine::Button* addRoundButton(engine::Group& into, const char* file, double size, void (HomeScreen::*action)());

    void layoutTopBar();
    void layoutBottomBar();
    void layoutMiddle();
    void buildRows();
    // Steps 1 and 4 of the entry, once the network check answered.
    void showWeekOnceChecked(bool connected);
    // The title, the week countdown and the table, as the profile's social-network mode has them.
    void showWeeklyParts();
    void deleteRows();
    void slideIn();
    void leaveFor(const std::string& scene, std::any params = {});
    void startRefresh();
    void refresh();
    void refreshPlays();
    void openFinalResults();
    /// Once the week of the player's best is over: names that week and opens its final results.
    bool openFinalResultsIfWeekOver(PlayerDetails& profile, int64_t now);
    void setWeekCountdown(const std::string& text);
    void openQuitPopup();
    void restoreBackKey();
    void showOverlay(const char* name);
    // The social network's connect overlay; the plays offers switch its back key off.
    void showConnectOverlay(bool backKeyCloses);
    void onLostNetwork();
    void carryOutPlayOffers();
    void invite(std::function<void()> whenDone);
    // The invitation noted before a connect, once the screen is in front with nothing over it.
    void runPendingInvite();
    bool socialMode() const;
    double topBarRestY() const;
    double bottomBarRestY() const;
    bool heartsShown() const;

    // The weekly table of friends (HighScoreDetails): fetch the current week, then `done`.
    void updateWeeklyScores(std::function<void()> done);
    // The ad module (libAds): the banner along the bottom edge, and the promoted game's link.
    void showBanner();
    void hideBanner();
    void openAdLink();
    // The social network client (libFacebook): whether it holds a session, and its request
    // dialog with `message`; `done(true)` when the player sent the invitation.
    bool facebookLoggedIn() const;
    void showInviteDialog(const std::string& message, std::function<void(bool sent)> done);

    engine::Subscription lostNetwork_;
    std::unique_ptr<ProfilePictureCache> pictures_;
    std::unique_ptr<HomeScoreTable> table_;

    engine::Group* topBar_ = nullptr;
    engine::Group* bottomBar_ = nullptr;
    engine::Group* middle_ = nullptr;
    engine::Image* logo_ = nullptr;
    engine::Image* heartBar_ = nullptr;
    std::array<engine::Image*, kHearts> hearts_{};
    ShadowedText* playsCountdown_ = nullptr;
    engine::Button* shopButton_ = nullptr;
    engine::Button* addFriendButton_ = nullptr;
    engine::Button* playButton_ = nullptr;
    engine::Button* helpButton_ = nullptr;
    ShadowedText* title_ = nullptr;
    ShadowedText* weekCountdown_ = nullptr;
    double tableTop_ = 0;

    int entries_ = 0;
    // From entry until the screen starts to leave.
    bool onScreen_ = false;
    bool paused_ = false;
    bool busy_ = false;
    bool pendingInvite_ = false;
    // The invitation dialog is up.
    bool inviting_ = false;
    bool playAfterInstructions_ = false;
    engine::TimerHandle refreshTimer_;
    engine::PendingProbe entryCheck_;  // the entry's network check, while under way
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace game
