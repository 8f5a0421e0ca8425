// Start-up as a player sees it, in the headless runner on a virtual clock: splash screen,
// clock sync, loading screen, home screen; the banner, the strings of the device's language,
// the settings file, the stage layers and the background fans.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/app/platform.hpp"
#include "engine/audio/recording_audio.hpp"
#include "engine/core/log.hpp"
#include "engine/display/image.hpp"
#include "engine/display/rect.hpp"
#include "game/game.hpp"
#include "game/gameScripts/localScoreDetails.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/gameScripts/soundManager.hpp"
#include "game/screens/loadingScreen.hpp"
#include "game/screens/uiBuilder.hpp"
#include "game/scripts/fileEncrypter.hpp"
#include "game/scripts/lib_i18n.hpp"
#include "game/scripts/utcTime.hpp"
#include "tests/fixtures/game_rig.hpp"
#include "tests/fixtures/temp_dir.hpp"

using fixtures::GameRig;
using fixtures::GameRigOptions;
using game::Game;

namespace {

// The colours in the test assets' settings.json. They equal the built-in palette: 0x3b, 0x1e, 0x6e
// is 59, 30, 110 and 0xff, 0xd2, 0x3f is 255, 210, 63. What tells the file from the fallback is
// therefore the content of settingsJson() and the absence of a log line.
const engine::Color kFileStage{59, 30, 110, 255};
const engine::Color kFileShadowed{255, 210, 63, 255};

}  // namespace

TEST(StartUp, TheLogStartsWithTheBanner) {
    // The capture has to exist before the rig starts, or the banner at the top of the log would be
    // missed.
    engine::LogCapture log;
    GameRig rig;
    rig.start();
    ASSERT_GE(log.lines().size(), 3u);
    EXPECT_EQ(log.lines()[0], std::string(47, '#'));
    EXPECT_EQ(log.lines()[1], "################# GAME START ##################");
    EXPECT_EQ(log.lines()[2], std::string(47, '#'));
    EXPECT_EQ(log.lines()[1].size(), 47u);
}

TEST(StartUp, WithoutNetworkTheSplashStaysHalfASecondThenLoadingThenHome) {
    engine::LogCapture log;
    GameRig rig;
    rig.start();
    EXPECT_EQ(rig.currentScene(), "splashScreen");
    EXPECT_EQ(rig.game().phase(), Game::Phase::launched);
    EXPECT_TRUE(log.contains("No connection"));
    // A null profile is the sign that only the launch part of start-up has run; profile, sounds
    // and the back key handler come with the configured phase.
    EXPECT_EQ(rig.game().playerDetails(), nullptr);  // phase B has not run

    ASSERT_TRUE(rig.runUntilScene("loadingScreen", 2000));
    const int64_t loadingAt = rig.now();
    // Half a second of waiting, plus up to 60 ms for the frames around it.
    EXPECT_GE(loadingAt, 500);
    EXPECT_LT(loadingAt, 560);
    EXPECT_EQ(rig.game().phase(), Game::Phase::configured);
    // Without a server time the offset stays 0, so the game's UTC time is simply the device's.
    EXPECT_EQ(rig.game().utcTime().clockOffset(), 0);
    EXPECT_EQ(rig.game().utcTime().getUtcTime(), rig.game().utcTime().getLocalTime());
    EXPECT_NE(rig.game().playerDetails(), nullptr);
    EXPECT_NE(rig.game().soundManager(), nullptr);
    EXPECT_NE(rig.game().hwBtnHandler(), nullptr);
    // The main scenes that exist are made before the hand-over, without being shown.
    EXPECT_NE(rig.platform().scenes().find("homeScreen"), nullptr);

    // About 100 ms on the loading screen, then the 550 ms of its slide-away.
    ASSERT_TRUE(rig.runUntilScene("homeScreen", 2000));
    const int64_t homeAfter = rig.now() - loadingAt;
    // 100 ms of rest and a 550 ms slide make 650; the 70 ms above that allow for frame steps.
    EXPECT_GE(homeAfter, 650);
    EXPECT_LT(homeAfter, 720);
}

TEST(StartUp, ABackendThatAnswersTheServerTimeStartsPhaseBWhenTheAnswerArrives) {
    GameRigOptions options;
    options.backendUp = true;
    GameRig rig(options);
    const int64_t deviceNow = rig.platform().clock().wallSeconds();
    // An hour ahead of the device, a difference far too large to come from the test's own running
    // time.
    const int64_t serverNow = deviceNow + 3600;
    // The answer is held back until releaseStalled(), so the test decides when the server time
    // arrives.
    rig.stub()->on("getServerTime", fixtures::BackendAnswer::payload(serverNow).stalled());
    rig.start();

    // The splash stays while the answer is held back, well beyond the half second.
    ASSERT_TRUE(rig.runUntil([&] { return rig.stub()->stalledCount() == 1; }, 1000));
    // Longer than the 500 ms wait used without network: if the splash ended on a timer and not on
    // the answer, the loading screen would be up by now.
    rig.headless().advance(700);
    EXPECT_EQ(rig.currentScene(), "splashScreen");
    EXPECT_EQ(rig.game().phase(), Game::Phase::launched);

    rig.stub()->releaseStalled();
    ASSERT_TRUE(rig.runUntilScene("loadingScreen", 1000));
    EXPECT_EQ(rig.stub()->requestsFor("getServerTime").size(), 1u);
    // The server's clock counts from now on (less half the round trip).
    const int64_t ahead = rig.game().utcTime().getUtcTime() - rig.game().utcTime().getLocalTime();
    // The times are whole seconds and the answer was held for over 700 ms, half of which is taken
    // off, so the lead can come out slightly below 3600.
    EXPECT_GE(ahead, 3598);
    EXPECT_LE(ahead, 3600);
    ASSERT_TRUE(rig.runUntilScene("homeScreen", 2000));
}

// The network is there but its answer holds no time. The half-second wait belongs to the case
// without network, so the loading screen has to come before 500 ms, with the offset left at 0.
TEST(StartUp, AnAnswerWithoutATimeStartsPhaseBAtOnce) {
    engine::LogCapture log;
    GameRigOptions options;
    options.backendUp = true;
    GameRig rig(options);
    rig.stub()->on("getServerTime", fixtures::BackendAnswer::raw("not json"));
    rig.start();
    ASSERT_TRUE(rig.runUntilScene("loadingScreen", 1000));
    EXPECT_LT(rig.now(), 500);
    EXPECT_TRUE(log.contains("Failed to get a time from the server"));
    EXPECT_EQ(rig.game().utcTime().clockOffset(), 0);
}

TEST(StartUp, AGermanDeviceShowsGermanTexts) {
    GameRigOptions options;
    options.device.interfaceLanguage = "de";
    options.device.localeLanguage = "de";
    options.device.localeCountry = "DE";
    GameRig rig(options);
    rig.start();
    EXPECT_EQ(rig.game().i18n().currentLanguageName(), "de");
    EXPECT_TRUE(rig.headless().findText("Entwickelt in Wrenford, Yorkshire"));
    EXPECT_FALSE(rig.headless().findText("Made in Wrenford, Yorkshire"));
    EXPECT_TRUE(rig.headless().findText("© 2015 Veldmoss"));
}

TEST(StartUp, AnEnglishDeviceShowsTheNoticeAsTwoCentredLines) {
    GameRig rig;
    rig.start();
    const auto first = rig.headless().findText("© 2015 Veldmoss");
    const auto second = rig.headless().findText("Made in Wrenford, Yorkshire");
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // 160 is the horizontal middle of the screen, the same x on which the fans are centred.
    EXPECT_NEAR(first->centre().x, 160, 1);
    EXPECT_NEAR(second->centre().x, 160, 1);
    // y grows downwards, so the smaller yMax belongs to the upper line; the lower one must still
    // end above the screen's bottom edge.
    EXPECT_LT(first->bounds.yMax, second->bounds.yMax);
    EXPECT_LE(second->bounds.yMax, rig.game().metrics().bottomY);
}

TEST(StartUp, SettingsFileColoursTheStageAndTheTitles) {
    engine::LogCapture log;
    GameRig rig;
    rig.start();
    EXPECT_EQ(rig.platform().stage().background, kFileStage);
    EXPECT_EQ(rig.game().uiBuilder().shadowedTextColour(), kFileShadowed);
    EXPECT_EQ(rig.game().settingsJson()["bgColour"]["r"], 59);
    EXPECT_EQ(log.count("settings.json"), 0);
}

TEST(StartUp, AMissingOrUndecodableSettingsFileStartsWithThePaletteAndOneLogLine) {
    struct Case {
        const char* name;
        const char* contents;  // nullptr: no file
    };
    // Covers a missing file, broken JSON, an empty file, a JSON value of the wrong type and an
    // object with unusable members: a string where a colour belongs, and a red of 300, above the
    // limit of 255.
    const Case cases[] = {
        {"missing", nullptr},
        {"not JSON", "{\"bgColour\": {\"r\": 1,"},
        {"empty", ""},
        {"not an object", "[1, 2, 3]"},
        {"wrong members", "{\"bgColour\": \"violet\", \"shadowedTextColour\": {\"r\": 300, \"g\": 0, \"b\": 0}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::AssetTreeCopy assets(QUILLOW_TEST_ASSET_DIR, "settings.json");
        // The copied assets come without settings.json, so with nullptr the file stays missing,
        // while "" creates an empty one. The temporary stream closes at the end of the statement,
        // so the content is on disk before the game starts.
        if (c.contents) std::ofstream(assets.assets() / "settings.json") << c.contents;
        engine::LogCapture log;
        GameRigOptions options;
        options.resourceDir = assets.resourceDir();
        GameRig rig(options);
        rig.start();
        EXPECT_EQ(rig.platform().stage().background, Game::kPaletteStage);
        EXPECT_EQ(rig.platform().stage().background, (engine::Color{0x3b, 0x1e, 0x6e, 255}));
        EXPECT_EQ(rig.game().uiBuilder().shadowedTextColour(), (engine::Color{0xff, 0xd2, 0x3f, 255}));
        // Exactly one line in each case, even where both colours are unusable.
        EXPECT_EQ(log.count("settings.json"), 1);
        // Holds for the array too: settingsJson() always gives an object here, so code that looks
        // up members by name keeps working after a bad file.
        EXPECT_TRUE(rig.game().settingsJson().is_object());
        // The game goes on as usual.
        EXPECT_TRUE(rig.runUntilScene("homeScreen", 2000));
    }
}

// Each colour falls back by itself. The file's 10, 20, 30 is used with an alpha of 255, and the
// missing shadowedTextColour comes from the palette, with a single log line for it.
TEST(StartUp, OneGoodColourIsKeptWhenTheOtherIsUnusable) {
    fixtures::AssetTreeCopy assets(QUILLOW_TEST_ASSET_DIR, "settings.json");
    std::ofstream(assets.assets() / "settings.json") << R"({"bgColour": {"r": 10, "g": 20, "b": 30}})";
    engine::LogCapture log;
    GameRigOptions options;
    options.resourceDir = assets.resourceDir();
    GameRig rig(options);
    rig.start();
    EXPECT_EQ(rig.platform().stage().background, (engine::Color{10, 20, 30, 255}));
    EXPECT_EQ(rig.game().uiBuilder().shadowedTextColour(), Game::kPaletteShadowedText);
    EXPECT_EQ(log.count("settings.json"), 1);
}

TEST(StartUp, StageLayersAroundTheScenes) {
    GameRig rig;
    rig.start();
    engine::Group& root = rig.platform().stage().root();
    const int scenes = root.indexOf(&rig.platform().sceneLayer());
    engine::Image* fan0 = rig.game().fan(0);
    engine::Image* fan1 = rig.game().fan(1);
    ASSERT_NE(fan0, nullptr);
    ASSERT_NE(fan1, nullptr);
    // The fans sit in a group of their own, so it is the position of their parent that is compared
    // with the scene layer. Fans come before the scenes and the ad strip after them.
    EXPECT_LT(root.indexOf(fan0->parent()), scenes);
    for (engine::Image* fan : {fan0, fan1}) {
        // 570 scaled by 1.2 gives 684 on screen, centred on 160, 240.
        EXPECT_EQ(fan->width(), 570);
        EXPECT_EQ(fan->height(), 570);
        EXPECT_EQ(fan->x, 160);
        EXPECT_EQ(fan->y, 240);
        EXPECT_EQ(fan->xScale, 1.2);
        EXPECT_EQ(fan->yScale, 1.2);
    }

    engine::Rect* ads = rig.game().adsBg();
    ASSERT_NE(ads, nullptr);
    EXPECT_GT(root.indexOf(ads), scenes);
    EXPECT_FALSE(ads->isVisible);
    EXPECT_EQ(ads->fillColor(), engine::colors::black);
    const engine::Metrics& m = rig.game().metrics();
    ads->isVisible = true;
    const engine::Bounds b = ads->contentBounds();
    // The strip spans the whole width from the left edge, margins included, and its 50 units end
    // at the bottom edge, so its top lies at bottomY - 50.
    EXPECT_DOUBLE_EQ(b.xMin, m.leftX);
    EXPECT_DOUBLE_EQ(b.width(), m.totalWidth);
    EXPECT_DOUBLE_EQ(b.yMax, m.bottomY);
    EXPECT_DOUBLE_EQ(b.height(), 50);
}

TEST(StartUp, TheFansTurnOnlyOnceTheLoadingScreenHasBeenLeft) {
    GameRig rig;
    rig.start();
    ASSERT_TRUE(rig.runUntilScene("loadingScreen", 2000));
    // 400 ms in, the picture is already sliding but the scene has not changed, since the hand-over
    // comes after about 650 ms. A tween count of 0 shows that the fans have not been started,
    // rather than merely not moved yet.
    rig.headless().advance(400);
    ASSERT_EQ(rig.currentScene(), "loadingScreen");
    EXPECT_FALSE(rig.game().backgroundTurning());
    EXPECT_EQ(rig.game().fan(0)->rotation, 0);
    EXPECT_EQ(rig.game().fan(0)->tweenCount(), 0u);

    ASSERT_TRUE(rig.runUntilScene("homeScreen", 2000));
    EXPECT_TRUE(rig.game().backgroundTurning());
    rig.headless().advance(12000);  // a tenth of a turn
    EXPECT_NEAR(rig.game().fan(0)->rotation, 36, 1);
    // The second fan turns the other way at the same speed: 36 degrees is a tenth of 360.
    EXPECT_NEAR(rig.game().fan(1)->rotation, -36, 1);
    // A second call does not start a second pair of tweens.
    rig.game().startBackground();
    EXPECT_EQ(rig.game().fan(0)->tweenCount(), 1u);
}

TEST(StartUp, TheFansKeepTurningTurnAfterTurn) {
    GameRig rig;
    rig.start();
    ASSERT_TRUE(rig.runUntilScene("homeScreen", 2000));
    const int64_t started = rig.now();
    // Brings the time since the home screen appeared to one full turn plus 30 seconds. A quarter
    // of the 120-second turn gives 90 degrees; a rotation that was not set back would read 450.
    rig.headless().advance(Game::kFanTurnMs + 30000 - (rig.now() - started));
    // A quarter into the second turn, counted from 0 again.
    EXPECT_NEAR(rig.game().fan(0)->rotation, 90, 2);
    EXPECT_NEAR(rig.game().fan(1)->rotation, -90, 2);
}

TEST(StartUp, TheLoadingScreenSlidesItsPictureAwayAfterATenthOfASecond) {
    GameRig rig;
    rig.start();
    ASSERT_TRUE(rig.runUntilScene("loadingScreen", 2000));
    const auto* loading = dynamic_cast<game::LoadingScreen*>(rig.platform().scenes().current());
    ASSERT_NE(loading, nullptr);
    // The picture is still read after the home screen has taken over, so the test relies on the
    // loading scene being kept alive when it is left.
    const game::StartPicture& picture = *loading->picture();
    const double logoY = picture.logoBlock()->y;
    const double makerY = picture.makerBlock()->y;
    // y is the middle of the block: 240 - 190 puts the top edge at 50, and half the height of 298
    // is 149, which gives 199.
    EXPECT_DOUBLE_EQ(logoY, 240 - 190 + 149);  // its top edge 190 above the centre

    // Still inside the 100 ms of rest, so nothing may have moved.
    rig.headless().advance(80);
    EXPECT_EQ(picture.logoBlock()->y, logoY);
    // 600 ms in all, 500 of them in the 550 ms slide. The logo block moves up and the maker block
    // down, so their y values change in opposite directions.
    rig.headless().advance(520);  // in-expo: most of the way by now
    EXPECT_LT(picture.logoBlock()->y, logoY - 100);
    EXPECT_GT(picture.makerBlock()->y, makerY + 30);
    ASSERT_TRUE(rig.runUntilScene("homeScreen", 1000));
    const engine::Metrics& m = rig.game().metrics();
    // At the end both blocks are out of sight. The logo's middle is 298 above the top, which
    // leaves its lower edge 149 above the screen; the maker block's upper edge lies exactly on the
    // bottom edge.
    EXPECT_DOUBLE_EQ(picture.logoBlock()->y, m.topY - 298);
    EXPECT_DOUBLE_EQ(picture.makerBlock()->y, m.bottomY + picture.makerBlockHeight() / 2);
}

TEST(StartUp, TheReloadSceneLeadsStraightBackHome) {
    GameRig rig;
    rig.start();
    ASSERT_TRUE(rig.runUntilScene("homeScreen", 2000));
    // Unlike the home screen, the reload scene is not made in advance, so finding it after the
    // frame proves that gotoScene() created and entered it.
    ASSERT_EQ(rig.platform().scenes().find("homeScreenReload"), nullptr);
    rig.platform().scenes().gotoScene("homeScreenReload");
    rig.headless().frame();
    // The reload scene was entered and handed back within the same frame boundary.
    EXPECT_NE(rig.platform().scenes().find("homeScreenReload"), nullptr);
    EXPECT_EQ(rig.currentScene(), "homeScreen");
}

TEST(StartUp, TheBackKeyIsTheGamesOnlyFromPhaseB) {
    GameRig rig;
    rig.start();
    // No handler is registered during the splash, so the key is not yet taken by the game.
    EXPECT_EQ(rig.platform().keys().handlerCount(), 0u);
    ASSERT_TRUE(rig.runUntilScene("homeScreen", 2000));
    EXPECT_EQ(rig.platform().keys().handlerCount(), 1u);
    // On the placeholder home screen the key is consumed and does nothing.
    rig.headless().back();
    rig.headless().advance(50);
    // A key press left to the platform could end the application; no exit request shows that the
    // handler took it.
    EXPECT_FALSE(rig.platform().exitRequested());
    EXPECT_EQ(rig.currentScene(), "homeScreen");
}

TEST(StartUp, TheEditionWithALocalTableLoadsItsScores) {
    // Both runs start from the same kind of saved table. Only the edition for the store "none"
    // loads it and shows 4321; the google edition also has a score object, but its first score is
    // 0.
    for (const char* store : {"none", "google"}) {
        SCOPED_TRACE(store);
        const fixtures::TempDir dataDir("quillow-startup-scores");
        {
            // The inner block destroys the writers before the game opens the same directory.
            // gameFinished() has to leave the score on disk, because nothing else carries it over
            // to the rig.
            engine::Files files(engine::Directories::under(dataDir.path(), QUILLOW_TEST_BINARY_DIR));
            game::FileEncrypter encrypter(files);
            game::LocalScoreDetails table(encrypter);
            table.gameFinished(4321);
        }
        GameRigOptions options;
        options.device.environment = "device";
        options.device.platformName = "Android";
        options.device.targetStore = store;
        options.dataDir = dataDir.path();
        GameRig rig(options);
        rig.start();
        ASSERT_TRUE(rig.runUntilScene("loadingScreen", 2000));
        ASSERT_NE(rig.game().localScoreDetails(), nullptr);
        EXPECT_EQ(rig.game().localScoreDetails()->scores[0], std::string(store) == "none" ? 4321 : 0);
    }
}

TEST(StartUp, TheEditionPicksTheSoundBackEnd) {
    struct Case {
        const char* environment;
        const char* platform;
        const char* store;
        bool eventSounds;
    };
    // The two Android editions use event sounds, the simulator and the iPhone the mixing back-end.
    // This ties the device settings to the usingOpenAL choice that the SoundManager tests pass in
    // by hand.
    const Case cases[] = {
        {"simulator", "Linux", "", false},
        {"device", "iPhone OS", "apple", false},
        {"device", "Android", "google", true},
        {"device", "Android", "amazon", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.store);
        GameRigOptions options;
        options.device.environment = c.environment;
        options.device.platformName = c.platform;
        options.device.targetStore = c.store;
        GameRig rig(options);
        rig.start();
        ASSERT_TRUE(rig.runUntilScene("loadingScreen", 2000));
        // The cast to a reference throws std::bad_cast if the rig's audio is of another type, so a
        // wrong set-up fails here and not in the checks below.
        auto& audio = dynamic_cast<engine::RecordingAudio&>(rig.platform().audio());
        // Forgets sounds played during start-up, so that the click is the only entry. The reserved
        // channel count is still 16 afterwards.
        audio.clear();
        rig.game().soundManager()->ButtonClick();
        ASSERT_EQ(audio.played().size(), 1u);
        EXPECT_EQ(audio.played().back().eventSound, c.eventSounds);
        EXPECT_EQ(audio.reservedChannels(), 16);
    }
}
