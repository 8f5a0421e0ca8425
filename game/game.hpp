#pragma once
// The game: one object that owns every module and hands each out by accessor, in place of
// the phone game's global singletons. It runs the start-up sequence in three phases:
//
//   A (start(), at launch): platform flags, edition, metrics, strings, app-wide handlers,
//     settings file, stage layers, splash screen, and the clock sync with the backend;
//   B (when the clock sync completes): ads, rating, social network, analytics, the remaining
//     modules, the four main scenes, the player's profile, and the loading screen;
//   C (the loading screen): the social reconnect if the profile uses it, then the home screen.
//
// A module that exists only from a later start-up step is empty (a null accessor) until then;
// code that may run earlier checks for it. Every test builds a fresh Game on a fresh platform.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/subscription.hpp"
#include "engine/net/probe.hpp"
#include "engine/display/color.hpp"
#include "engine/system/json.hpp"
#include "game/config/buildSettings.hpp"
#include "game/config/edition.hpp"

namespace engine {
class BitmapFonts;
class Group;
class Image;
class Platform;
class Rect;
struct Metrics;
struct Event;
}  // namespace engine

namespace game {

class FileEncrypter;
class GameDetails;
class Analytics;
class HighScoreDetails;
class HwBtnHandler;
class I18n;
class KumulosApi;
class KumulosReports;
class LibAds;
class LibFacebook;
class LibRate;
class LikeCheck;
class LocalNotifications;
class LocalScoreDetails;
class NetworkConnection;
class PlayerDetails;
class PushRegistration;
class SoundManager;
class TextUtil;
class UiBuilder;
class UtcTime;

/// What a run may change from the build's own configuration (tests point the backend at a
/// local stand-in this way).
struct GameOptions {
    /// Replaces the build settings chosen for the edition.
    std::optional<BuildSettings> buildSettings{};
};

class Game {
public:
    /// The start-up phase reached so far.
    enum class Phase { notStarted, launched, configured };

    /// Palette colours used when "assets/settings.json" is missing or unusable.
    static constexpr engine::Color kPaletteStage{0x3b, 0x1e, 0x6e, 255};
    static constexpr engine::Color kPaletteShadowedText{0xff, 0xd2, 0x3f, 255};
    static constexpr const char* kSettingsFile = "assets/settings.json";
    /// One turn of a background fan.
    static constexpr double kFanTurnMs = 120000;

    /// `platform` must outlive the game. Nothing happens until start().
    explicit Game(engine::Platform& platform, GameOptions options = {});
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    /// Phase A. Ends with the splash screen requested and the clock sync under way; phase B
    /// follows from the sync's completion. Call once.
    void start();
    Phase phase() const { return phase_; }

    engine::Platform& platform() { return platform_; }

    // ----- Global state, written only by start-up -----

    /// Platform flags, edition flags, store code, buildtext, tunables and font names.
    const Edition& edition() const { return edition_; }
    /// Hosts, ids and keys of the outside services for this platform and edition.
    const BuildSettings& buildSettings() const { return buildSettings_; }
    /// The visible screen's edges in content units (topY, bottomY, leftX, rightX, totals).
    const engine::Metrics& metrics() const;
    /// The decoded "assets/settings.json" (an empty object when it could not be read).
    const engine::Json& settingsJson() const { return settingsJson_; }
    /// The black ad strip along the bottom of the visible screen (hidden at start); null
    /// before step A12.
    engine::Rect* adsBg() const { return adsBg_; }
    /// Sets the two background fans turning, for the rest of the run (later calls do nothing).
    void startBackground();
    bool backgroundTurning() const { return backgroundTurning_; }
    /// The two fans of the bottom layer (null before step A12).
    engine::Image* fan(int index) const { return index >= 0 && index < 2 ? fans_[index] : nullptr; }

    // ----- Modules from phase A (step A3 and A8); valid once start() has run -----

    TextUtil& textUtil() { return *textUtil_; }
    UiBuilder& uiBuilder() { return *uiBuilder_; }
    I18n& i18n() { return *i18n_; }
    UtcTime& utcTime() { return *utcTime_; }
    KumulosApi& kumulosApi() { return *kumulosApi_; }
    NetworkConnection& networkConnection() { return *networkConnection_; }
    /// The player's text for `key` ("NO STRING" when the table lacks it).
    std::string getString(const std::string& key);
    /// Registers the device with the push service (from step A10; null before start()).
    PushRegistration* pushRegistration() const { return pushRegistration_.get(); }

    // ----- The ad module, from step B1: null until then -----

    /// Banners, full-screen ads and ad links (libAds).
    LibAds* libAds() const { return libAds_.get(); }

    // ----- Modules from phase B (step B3): null until then -----

    FileEncrypter* fileEncrypter() const { return fileEncrypter_.get(); }
    engine::BitmapFonts* bitmapFonts() const { return bitmapFonts_.get(); }
    SoundManager* soundManager() const { return soundManager_.get(); }
    PlayerDetails* playerDetails() const { return playerDetails_.get(); }
    GameDetails* gameDetails() const { return gameDetails_.get(); }
    LocalScoreDetails* localScoreDetails() const { return localScoreDetails_.get(); }
    /// The current week's table of friends.
    HighScoreDetails* highScoreDetails() const { return highScoreDetails_.get(); }
    HwBtnHandler* hwBtnHandler() const { return hwBtnHandler_.get(); }
    /// The rating page (from step B2).
    LibRate* libRate() const { return libRate_.get(); }
    /// The like rewards' check on the player's return from the browser (from step B3).
    LikeCheck* likeCheck() const { return likeCheck_.get(); }
    /// The analytics events (from step B3; it does nothing in editions without analytics).
    Analytics* analytics() const { return analytics_.get(); }
    /// The reminder schedule and the notification listener (from step B10).
    LocalNotifications* localNotifications() const { return localNotifications_.get(); }
    /// The social network client (from step B2).
    LibFacebook* libFacebook() const { return libFacebook_.get(); }

    /// Makes `fn` the back function when the back key is handled by the game (from step B3);
    /// an empty function clears it.
    void setBackFunc(std::function<void()> fn);

    /// The app-wide event that ends social-network mode.
    static constexpr const char* kLostNetwork = "lostNetwork";

private:
    // Phase A, in order.
    void setPlatformFlagsAndEdition();  // A1, A5, A6, A9
    void writeBanner();                 // A2
    void loadBaseModules();             // A3
    void registerScenes();              // A3: the scenes the scene manager knows by name
    template <class SceneType>
    void registerScene(const char* name);  // one of them, made on this game
    void configureDisplay();            // A7
    void loadStrings();                 // A8
    void installAppHandlers();          // A10
    void readSettingsFile();            // A11
    void createStageLayers();           // A12

    // Phase B, in order.
    void phaseB();
    void configureAds();                // B1
    void configureRatingAndSocial();    // B2
    void loadModules();                 // B3
    void startAnalytics();              // B4
    void registerBitmapFonts();         // B5
    void createMainScenes();            // B6
    void createDialogBoxImages();       // B7
    void loadProfile();                 // B8
    void scheduleNotifications();       // B10

    // The application-wide handlers.
    void onLifecycle(const engine::Event& event);
    void onResume();
    void checkLinkOnResume(bool connected);  // the resume check once the network check answered
    void onExit();
    void onLostNetwork(const engine::Event& event);
    // The profile's post of a new weekly best; only its outcome is logged.
    void postScoreToFacebook(int64_t score);
    void turnFan(engine::Image* fan, double towards);

    engine::Platform& platform_;
    GameOptions options_;
    Phase phase_ = Phase::notStarted;

    Edition edition_;
    BuildSettings buildSettings_;
    engine::Json settingsJson_ = engine::Json::object();

    // Declared in the order of creation, so they are destroyed in reverse.
    std::unique_ptr<TextUtil> textUtil_;
    std::unique_ptr<NetworkConnection> networkConnection_;
    std::unique_ptr<KumulosApi> kumulosApi_;
    std::unique_ptr<UtcTime> utcTime_;
    std::unique_ptr<PushRegistration> pushRegistration_;
    std::unique_ptr<UiBuilder> uiBuilder_;
    std::unique_ptr<I18n> i18n_;
    std::unique_ptr<LibAds> libAds_;
    std::unique_ptr<LibRate> libRate_;
    std::unique_ptr<LibFacebook> libFacebook_;
    std::unique_ptr<FileEncrypter> fileEncrypter_;
    std::unique_ptr<engine::BitmapFonts> bitmapFonts_;
    std::unique_ptr<SoundManager> soundManager_;
    std::unique_ptr<GameDetails> gameDetails_;
    std::unique_ptr<KumulosReports> reports_;
    std::unique_ptr<PlayerDetails> playerDetails_;
    std::unique_ptr<HighScoreDetails> highScoreDetails_;
    std::unique_ptr<LikeCheck> likeCheck_;
    std::unique_ptr<LocalScoreDetails> localScoreDetails_;
    std::unique_ptr<HwBtnHandler> hwBtnHandler_;
    std::unique_ptr<Analytics> analytics_;
    std::unique_ptr<LocalNotifications> localNotifications_;

    std::vector<engine::Subscription> handlers_;
    engine::PendingProbe resumeCheck_;  // the resume check's network check, while under way
    engine::Group* fanLayer_ = nullptr;
    engine::Image* fans_[2] = {nullptr, nullptr};
    engine::Rect* adsBg_ = nullptr;
    engine::Group* dialogBoxLayer_ = nullptr;
    bool backgroundTurning_ = false;
    // Lets a late backend answer (the resume check) find out that the game has gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace game
