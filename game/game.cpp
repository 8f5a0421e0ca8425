#include "game/game.hpp"

#include <utility>

#include "engine/app/platform.hpp"
#include "engine/core/log.hpp"
#include "engine/display/bitmap_fonts.hpp"
#include "engine/display/image.hpp"
#include "engine/display/rect.hpp"
#include "engine/services/services.hpp"
#include "game/gameScripts/KumulosApi.hpp"
#include "game/gameScripts/gameDetails.hpp"
#include "game/gameScripts/highScoreDetails.hpp"
#include "game/gameScripts/kumulosReports.hpp"
#include "game/gameScripts/localNotifications.hpp"
#include "game/gameScripts/localScoreDetails.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/gameScripts/pushRegistration.hpp"
#include "game/gameScripts/soundManager.hpp"
#include "game/popups/buyCoinsPopup.hpp"
#include "game/popups/facebookPopup.hpp"
#include "game/popups/buyPlaysPopup.hpp"
#include "game/popups/finalScoresPopup.hpp"
#include "game/popups/instructionsPopup.hpp"
#include "game/popups/quitAppPopup.hpp"
#include "game/popups/settingsPopup.hpp"
#include "game/popups/rateOrLike.hpp"
#include "game/popups/gameCountdownPopup.hpp"
#include "game/popups/newHighScore.hpp"
#include "game/popups/pausePopup.hpp"
#include "game/screens/bonusScreen.hpp"
#include "game/screens/gameScreen.hpp"
#include "game/screens/gameSummaryScreen.hpp"
#include "game/screens/homeScreen.hpp"
#include "game/screens/homeScreenReload.hpp"
#include "game/screens/loadingScreen.hpp"
#include "game/screens/splashScreen.hpp"
#include "game/screens/uiBuilder.hpp"
#include "game/scripts/analytics.hpp"
#include "game/scripts/fileEncrypter.hpp"
#include "game/scripts/hwBtnHandler.hpp"
#include "game/scripts/jsonFile.hpp"
#include "game/scripts/lib_ad.hpp"
#include "game/scripts/lib_facebook.hpp"
#include "game/scripts/lib_rate.hpp"
#include "game/scripts/likeCheck.hpp"
#include "game/scripts/lib_i18n.hpp"
#include "game/scripts/networkConnection.hpp"
#include "game/scripts/textUtil.hpp"
#include "game/scripts/utcTime.hpp"

namespace game {

namespace {

constexpr const char* kBackgroundFan = "assets/images/backgroundFan.png";
constexpr double kFanSize = 570;
constexpr double kFanScale = 1.2;
constexpr double kAdStripHeight = 50;
constexpr const char* kBitmapFontFolder = "assets/bitmapfonts/";
constexpr const char* kBitmapCharsets[] = {"Scada_17", "Scada_50", "Digital_45"};

std::string resultText(const std::optional<engine::Json>& result) {
    return result ? engine::toJson(*result) : std::string("nothing");
}

}  // namespace

Game::Game(engine::Platform& platform, GameOptions options)
    : platform_(platform), options_(std::move(options)) {}

Game::~Game() {
    *alive_ = false;
    // The layers this game put on the stage go with it (their tweens call back into it).
    if (fanLayer_) fanLayer_->removeSelf();
    if (adsBg_) adsBg_->removeSelf();
    if (dialogBoxLayer_) dialogBoxLayer_->removeSelf();
}

const engine::Metrics& Game::metrics() const { return platform_.metrics(); }

std::string Game::getString(const std::string& key) {
    return i18n_ ? i18n_->getString(key) : std::string("NO STRING");
}

void Game::setBackFunc(std::function<void()> fn) {
    if (hwBtnHandler_) hwBtnHandler_->setBackFunc(std::move(fn));
}

// ----- Phase A: at launch, synchronous, in this order -----

void Game::start() {
    if (phase_ != Phase::notStarted) return;
    setPlatformFlagsAndEdition();  // A1 (with A5, A6 and A9: one pure step of the edition)
    writeBanner();                 // A2
    loadBaseModules();             // A3
    // A4: the screen metrics are the platform's letter-box metrics (metrics()).
    configureDisplay();            // A7
    loadStrings();                 // A8
    installAppHandlers();          // A10
    readSettingsFile();            // A11
    createStageLayers();           // A12
    platform_.scenes().gotoScene("splashScreen");  // A13
    phase_ = Phase::launched;
    // A14: the only wait of start-up; phase B runs when the clock sync completes.
    utcTime_->syncTimeToServer([this, alive = std::weak_ptr<bool>(alive_)] {
        if (const auto a = alive.lock(); a && *a) phaseB();
    });
}

void Game::setPlatformFlagsAndEdition() {
    // The platform flags come first and decide the rest: the edition flags and store code
    // from the target store (none in the simulator), buildtext, the tunables with the
    // edition's overrides, and the font names.
    edition_ = editionFor(platform_.device());
    buildSettings_ = options_.buildSettings ? *options_.buildSettings : buildSettingsFor(edition_);
}

void Game::writeBanner() {
    const std::string hashes(47, '#');
    engine::log(hashes);
    engine::log("################# GAME START ##################");
    engine::log(hashes);
}

void Game::loadBaseModules() {
    // The scene manager, the JSON codec and the table printer are the platform's and
    // TablePrinter's own; jsonFile is a plain function.
    registerScenes();
    // The backend client brings its request class and the network check with it.
    networkConnection_ = std::make_unique<NetworkConnection>(platform_.probes(), buildSettings_.backend);
    kumulosApi_ = std::make_unique<KumulosApi>(platform_.http(), platform_.timers(), platform_.events(),
                                               platform_.random(), *networkConnection_,
                                               buildSettings_.backend, edition_.removeKumulos);
    utcTime_ = std::make_unique<UtcTime>(platform_.clock(), platform_.timers(), *networkConnection_,
                                         *kumulosApi_);
    textUtil_ = std::make_unique<TextUtil>(platform_.resources());
    uiBuilder_ = std::make_unique<UiBuilder>(platform_.resources(), *textUtil_, edition_,
                                             [this](const std::string& key) { return getString(key); });
}

template <class SceneType>
void Game::registerScene(const char* name) {
    platform_.scenes().registerScene(name, [this] { return std::make_unique<SceneType>(*this); });
}

void Game::registerScenes() {
    registerScene<SplashScreen>("splashScreen");
    registerScene<LoadingScreen>("loadingScreen");
    registerScene<HomeScreenReload>("homeScreenReload");
    registerScene<HomeScreen>(HomeScreen::kName);
    registerScene<FacebookPopup>(FacebookPopup::kName);
    registerScene<FinalScoresPopup>(FinalScoresPopup::kName);
    registerScene<RateOrLike>(RateOrLike::kName);
    registerScene<GameScreen>(GameScreen::kName);
    registerScene<GameSummaryScreen>(GameSummaryScreen::kName);
    registerScene<GameCountdownPopup>(GameCountdownPopup::kName);
    registerScene<PausePopup>(PausePopup::kName);
    registerScene<BonusScreen>(BonusScreen::kName);
    registerScene<NewHighScore>(NewHighScore::kName);
    registerScene<SettingsPopup>(SettingsPopup::kName);
    registerScene<InstructionsPopup>(InstructionsPopup::kName);
    registerScene<QuitAppPopup>(QuitAppPopup::kName);
    registerScene<BuyPlaysPopup>(BuyPlaysPopup::kName);
    registerScene<BuyCoinsPopup>(BuyCoinsPopup::kName);
}

void Game::configureDisplay() {
    // The desktop has no status bar to hide; keeping the screen on is the idle timer's part.
    platform_.actions().keepScreenOn(true);
}

void Game::loadStrings() {
    i18n_ = std::make_unique<I18n>(platform_.files(), platform_.device());
    i18n_->init("assets/strings", edition_.defaultLanguage, buildSettings_.stringPlaceholders());
}

void Game::installAppHandlers() {
    engine::Events& events = platform_.events();
    handlers_.push_back(events.on(kLostNetwork, [this](const engine::Event& e) { onLostNetwork(e); }));
    handlers_.push_back(events.on(std::string(engine::lifecycle::eventName),
                                  [this](const engine::Event& e) { onLifecycle(e); }));
    // Push registration: start-up's own listener, which only logs the service's answer; the
    // notifications module adds its own in B10.
    const engine::DeviceProfile& device = platform_.device();
    pushRegistration_ = std::make_unique<PushRegistration>(
        platform_.http(), PushRegistration::Settings{.serviceUrl = buildSettings_.pushServiceUrl,
                                                     .applicationCode = buildSettings_.pushApplicationCode,
                                                     .language = device.interfaceLanguage,
                                                     .hwid = device.deviceId,
                                                     .runningInIos = edition_.runningInIos,
                                                     .timezoneOffset = [this] { return utcTime_->getTimezoneOffset(); }});
    handlers_.push_back(pushRegistration_->listenForRegistration(events));
}

void Game::readSettingsFile() {
    std::optional<engine::Json> settings = jsonFile::load(platform_.files(), kSettingsFile);
    const std::optional<engine::Color> background = settings ? jsonFile::colourIn(*settings, "bgColour") : std::nullopt;
    const std::optional<engine::Color> shadowed =
        settings ? jsonFile::colourIn(*settings, "shadowedTextColour") : std::nullopt;
    if (!settings || !settings->is_object()) {
        engine::log(std::string("Settings file ") + kSettingsFile +
                    " is missing or not a JSON object: using the palette's colours");
        settings = engine::Json::object();
    } else if (!background || !shadowed) {
        engine::log(std::string("Settings file ") + kSettingsFile +
                    " lacks a usable bgColour or shadowedTextColour: using the palette's colour for it");
    }
    settingsJson_ = std::move(*settings);
    platform_.stage().background = background.value_or(kPaletteStage);
    uiBuilder_->SetShadowedTextColour(shadowed.value_or(kPaletteShadowedText));
}

void Game::createStageLayers() {
    engine::Group& root = platform_.stage().root();
    const engine::Metrics& m = metrics();
    const int sceneIndex = root.indexOf(&platform_.sceneLayer());

    // Layer 1, below every scene: the two fans, still until the loading screen is left.
    auto fans = std::make_unique<engine::Group>();
    fans->name = "backgroundFans";
    for (engine::Image*& fan : fans_) {
        fan = fans->add<engine::Image>(platform_.resources(), kBackgroundFan, kFanSize, kFanSize);
        fan->x = engine::Metrics::kContentWidth / 2;
        fan->y = engine::Metrics::kContentHeight / 2;
        fan->xScale = fan->yScale = kFanScale;
        fan->setTurnsInPixelSteps(true);
    }
    fanLayer_ = fans.get();
    root.insertAt(sceneIndex < 0 ? 0 : static_cast<size_t>(sceneIndex), std::move(fans));

    // Layer 2 is the scene manager's. Layer 3, above it: the ad strip, hidden at start.
    adsBg_ = root.add<engine::Rect>(m.totalWidth, kAdStripHeight);
    adsBg_->name = "adsBg";
    adsBg_->setFillColor(engine::colors::black);
    adsBg_->anchorX = 0;
    adsBg_->anchorY = 1;
    adsBg_->x = m.leftX;
    adsBg_->y = m.bottomY;
    adsBg_->isVisible = false;
}

void Game::startBackground() {
    if (backgroundTurning_ || !fans_[0]) return;
    backgroundTurning_ = true;
    turnFan(fans_[0], 360);
    turnFan(fans_[1], -360);
}

void Game::turnFan(engine::Image* fan, double towards) {
    fan->rotation = 0;
    engine::tween::to(fan, {.rotation = towards},
                      {.time = kFanTurnMs, .easing = engine::ease::linear,
                       .onComplete = [this, fan, towards] { turnFan(fan, towards); }});
}

// ----- Phase B: the clock sync's continuation, synchronous, in this order -----

void Game::phaseB() {
    if (phase_ != Phase::launched) return;
    configureAds();                // B1
    configureRatingAndSocial();    // B2
    loadModules();                 // B3
    startAnalytics();              // B4
    registerBitmapFonts();         // B5
    createMainScenes();            // B6 (before the profile is loaded)
    createDialogBoxImages();       // B7
    loadProfile();                 // B8
    platform_.scenes().gotoScene("loadingScreen");  // B9
    scheduleNotifications();       // B10
    phase_ = Phase::configured;
}

void Game::configureAds() {
    libAds_ = std::make_unique<LibAds>(
        LibAds::Services{.ads = platform_.services().adEnvironment(buildSettings_.promotedGameUrl),
                         .timers = platform_.timers(),
                         .metrics = metrics()});
    // The fallback network's ids for this platform, both primary ids (Amazon's own on Android).
    libAds_->assignSettings(buildSettings_);
    libAds_->init(edition_.removeAds, edition_.useAdLinks);
}

void Game::configureRatingAndSocial() {
    libRate_ = std::make_unique<LibRate>(platform_.actions(),
                                         LibRate::Settings{.iosAppId = buildSettings_.iosAppId,
                                                           .nookAppEan = buildSettings_.nookAppEan,
                                                           .targetStore = platform_.device().targetStore});
    platform_.social().setGraphUrl(buildSettings_.graphApiUrl);
    platform_.social().setLoginUrl(buildSettings_.facebookWebUrl);
    libFacebook_ = std::make_unique<LibFacebook>(platform_.social(), platform_.http(), platform_.timers(),
                                                 edition_.runningInSimulator);
    libFacebook_->FB_App_ID = buildSettings_.fbAppId;
    libFacebook_->FB_Secret_ID = buildSettings_.fbSecretId;
    libFacebook_->FB_Company_ID = buildSettings_.fbCompanyId;
    libFacebook_->FB_GamePage_ID = buildSettings_.fbGamePageId;
    libFacebook_->isDebug = false;
    if (edition_.runningInSimulator) libFacebook_->FB_Access_Token = buildSettings_.fbAccessToken;
    libFacebook_->hosts = {.graphApiUrl = buildSettings_.graphApiUrl,
                           .graphPictureUrl = buildSettings_.graphPictureUrl,
                           .webSiteUrl = buildSettings_.facebookWebUrl,
                           .mobileSiteUrl = buildSettings_.facebookMobileUrl,
                           .gameIconUrl = buildSettings_.gameIconUrl};
}

void Game::postScoreToFacebook(int64_t score) {
    if (!libFacebook_) return;
    const bool sent = libFacebook_->postScore(score, [](const FacebookEvent& event) {
        if (event.isError) {
            engine::log("Failed to post Facebook score: " + event.errorMessage());
        } else {
            engine::log("Success in posting score to Facebook");
        }
    });
    // A post that could not go out will never have an answer.
    if (!sent) engine::log("Nil event in onRequestComplete");
}

void Game::loadModules() {
    // networkConnection came with the backend client in A3.
    fileEncrypter_ = std::make_unique<FileEncrypter>(platform_.files());
    bitmapFonts_ = std::make_unique<engine::BitmapFonts>(platform_.resources());
    // The particle package is the engine's emitter: nothing to load.
    soundManager_ = std::make_unique<SoundManager>(platform_.audio(), platform_.files().resourceDir(),
                                                   edition_.usingOpenAL);
    gameDetails_ = std::make_unique<GameDetails>();
    reports_ = std::make_unique<KumulosReports>(*kumulosApi_);
    playerDetails_ = std::make_unique<PlayerDetails>(
        PlayerDetails::Services{.encrypter = *fileEncrypter_,
                                .reports = *reports_,
                                .gameDetails = *gameDetails_,
                                .utcTime = [this] { return utcTime_->getUtcTime(); },
                                .postScoreToFacebook = [this](int64_t score) { postScoreToFacebook(score); },
                                .localTime = [this] { return utcTime_->getLocalTime(); }},
        PlayerDetails::Tunables::of(edition_),
        PlayerDetails::DefaultNames{.forename = getString("YOUR"), .surname = getString("SCORE")});
    highScoreDetails_ = std::make_unique<HighScoreDetails>(*kumulosApi_, *playerDetails_,
                                                           [this] { return utcTime_->getUtcTime(); });
    likeCheck_ = std::make_unique<LikeCheck>(LikeCheck::Services{
        .events = platform_.events(),
        .actions = platform_.actions(),
        .pageUrl = [this](const std::string& pageId) { return libFacebook_->pageUrl(pageId); },
        .checkPageFan = [this](const std::string& pageId, const std::string& token, std::function<void(bool)> done) {
            libFacebook_->checkPageFan(pageId, token, std::move(done));
        },
        .token = [this] { return playerDetails_->facebookToken; }});
    localScoreDetails_ = std::make_unique<LocalScoreDetails>(*fileEncrypter_);
    // From here on the back key is the game's.
    hwBtnHandler_ = std::make_unique<HwBtnHandler>(platform_.keys());
    hwBtnHandler_->setKeyFunc([this](const std::string& key) {
        // Keys go to what is in front: the overlay, else the scene.
        engine::SceneManager& scenes = platform_.scenes();
        engine::Scene* front = scenes.overlay() ? scenes.overlay() : scenes.current();
        auto* screen = dynamic_cast<Screen*>(front);
        return screen && screen->keyPressed(key);
    });
    analytics_ = std::make_unique<Analytics>(platform_.services().analytics(), edition_.useAnalytics);
}

void Game::startAnalytics() {
    analytics_->init(buildSettings_.analyticsKey);
    analytics_->logEvent(Analytics::kAppLoaded);
}

void Game::registerBitmapFonts() {
    for (const char* charset : kBitmapCharsets) {
        bitmapFonts_->registerFont(charset, std::string(kBitmapFontFolder) + charset + ".fnt");
    }
}

void Game::createMainScenes() {
    // The main scenes are made now, without being shown, so that the first visit of each is
    // quick.
    engine::SceneManager& scenes = platform_.scenes();
    for (const char* name : {HomeScreen::kName, BonusScreen::kName, GameScreen::kName, GameSummaryScreen::kName}) {
        scenes.createScene(name);
    }
}

void Game::createDialogBoxImages() {
    // Layer 4: the two dialog panels, loaded once and kept hidden so that the overlays'
    // own copies come from the image cache.
    auto layer = std::make_unique<engine::Group>();
    layer->name = "dialogBoxes";
    layer->isVisible = false;
    layer->add<engine::Image>(platform_.resources(), "assets/images/largeDialogBox.png", 320, 480);
    layer->add<engine::Image>(platform_.resources(), "assets/images/smallDialogBox.png", 319, 233);
    dialogBoxLayer_ = platform_.stage().root().insert(std::move(layer));
}

void Game::loadProfile() {
    playerDetails_->loadLocally();
    if (edition_.localScoretable) localScoreDetails_->loadLocally();
}

void Game::scheduleNotifications() {
    // Making the module schedules the week's reminders and installs its notification listener.
    localNotifications_ = std::make_unique<LocalNotifications>(
        LocalNotifications::Services{.scheduler = platform_.services().localNotifications(),
                                     .events = platform_.events(),
                                     .alerts = platform_.alerts(),
                                     .push = *pushRegistration_,
                                     .getUtcTime = [this] { return utcTime_->getUtcTime(); },
                                     .getString = [this](const std::string& key) { return getString(key); }});
}

// ----- The application-wide handlers -----

void Game::onLifecycle(const engine::Event& event) {
    engine::log("System event name and type: " + event.name + " " + event.type);
    if (event.type == engine::lifecycle::resume) {
        onResume();
    } else if (event.type == engine::lifecycle::exit) {
        onExit();
    }
}

void Game::onResume() {
    // 1. Back to the primary ad network.
    if (libAds_) libAds_->swapToRevmob();

    // 2. Check the social link, stopping at the first failure. The network check answers on
    // a later frame; a return from the background before then starts it afresh.
    if (!playerDetails_ || !playerDetails_->usingFacebook) return;
    resumeCheck_ = networkConnection_->hasNetworkConnection([this](bool connected) { checkLinkOnResume(connected); });
}

void Game::checkLinkOnResume(bool connected) {
    // Social mode may have ended while the network check was under way.
    if (!playerDetails_ || !playerDetails_->usingFacebook) return;
    if (!connected) {
        engine::log("Resume no network: lostNetwork");
        platform_.events().dispatch(kLostNetwork);
        return;
    }
    if (!playerDetails_->facebookTokenExpiry || !playerDetails_->facebookToken) {
        // No token yet: the loading screen's connect overlay is still obtaining it and owns
        // the link until it ends; there is nothing to check.
        return;
    }
    if (*playerDetails_->facebookTokenExpiry < utcTime_->getUtcTime()) {
        engine::log("Resume expired token: lostNetwork");
        platform_.events().dispatch(kLostNetwork);
        return;
    }
    kumulosApi_->checkSessionValid(
        [this, alive = std::weak_ptr<bool>(alive_)](const std::optional<engine::Json>& result) {
            const auto a = alive.lock();
            if (!a || !*a) return;
            if (result && result->is_boolean() && result->get<bool>()) return;
            engine::log("Resume expired kumulos session: lostNetwork:" + resultText(result));
            platform_.events().dispatch(kLostNetwork);
        },
        *playerDetails_->facebookToken);
}

void Game::onExit() {
    // Nothing is saved: the profile is saved after every change that matters.
    if (playerDetails_) playerDetails_->usingFacebook = false;
}

void Game::onLostNetwork(const engine::Event& event) {
    engine::log("Event: " + event.name);
    if (playerDetails_) playerDetails_->usingFacebook = false;
}

}  // namespace game
